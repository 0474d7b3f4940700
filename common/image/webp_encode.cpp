/*
 * Compresses packed RGBA pixels into a lossy WebP file held in memory. encode_webp() fills and
 * validates the configuration, imports the pixels into libwebp's picture, lets the encoder append
 * to a memory writer and copies the result out. Failures come back as text, those with a libwebp
 * error code through encoder_error_text().
 */
#include "common/image/webp_encode.h"

#include <webp/encode.h>

namespace image {
namespace {

std::string encoder_error_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory while writing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "a required parameter is missing";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "bad picture dimensions";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "first partition larger than 512 KiB";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "partition larger than 16 MiB";
    case VP8_ENC_ERROR_BAD_WRITE: return "the output could not be written";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "output larger than 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT: return "aborted";
    default: return "unknown error";
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_webp(const std::uint8_t* rgba, std::uint32_t width,
                                                                  std::uint32_t height) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return std::unexpected("encoder version mismatch");
  config.quality = kWebpQuality;
  config.method = kWebpMethod;
  config.target_size = kWebpTargetSize;
  config.pass = kWebpPasses;
  // Runs after all fields are set, so a constant outside libwebp's range is reported here and not
  // during encoding.
  if (!WebPValidateConfig(&config)) return std::unexpected(encoder_error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::unexpected("encoder version mismatch");
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // Declared once both structs are initialised, since its destructor hands both to libwebp. From
  // here on, each return, early or not, frees them.
  struct Release {
    WebPPicture* picture;
    WebPMemoryWriter* writer;
    ~Release() {
      WebPPictureFree(picture);
      WebPMemoryWriterClear(writer);
    }
  } release{&picture, &writer};
  if (!WebPPictureImportRGBA(&picture, rgba, static_cast<int>(width * 4))) {
    // An import can fail with the code still at VP8_ENC_OK, which the switch would call "unknown
    // error"; it is reported as out of memory instead.
    return std::unexpected(encoder_error_text(picture.error_code == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : picture.error_code));
  }
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) return std::unexpected(encoder_error_text(picture.error_code));
  // The vector is built before `release` is destroyed, so the writer's memory is still valid while
  // it is copied.
  return std::vector<std::uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace image
