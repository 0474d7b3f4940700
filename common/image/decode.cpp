/*
 * Recognises a picture by its first bytes and decodes it to 8-bit RGBA with libpng, libjpeg-turbo
 * or libwebp. Each decoder follows the same order: read the header, check the dimensions against
 * the limit, and only then allocate its pixels and decode. A failure comes back as a DecodeError
 * with a text, and a format that is not recognised as its own kind. The returned picture shares
 * ownership of its pixels, which for an animation belong to the decoder itself.
 */
#include "common/image/decode.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <new>
#include <string_view>

namespace image {
namespace {

using Result = std::expected<Picture, DecodeError>;

Result failed(std::string text) { return std::unexpected(DecodeError{DecodeError::failed, std::move(text)}); }

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view s) {
  return bytes.size() >= at + s.size() && std::memcmp(bytes.data() + at, s.data(), s.size()) == 0;
}

// The check made before any pixel buffer is allocated.
std::optional<std::string> over_limit(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  // Has to come first, because the height is a divisor below.
  if (width == 0 || height == 0) return "picture has no pixels";
  // width x height x 4 may not fit in 64 bits: divide instead of multiplying.
  if (width > limit / 4 / height) {
    return "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels exceeds the decoding limit of " +
           std::to_string(limit) + " bytes";
  }
  return std::nullopt;
}

std::shared_ptr<std::uint8_t[]> pixel_buffer(std::uint32_t width, std::uint32_t height) {
  // The bytes start uninitialised, as a decoder fills them all or the buffer is dropped. Widening
  // the width first keeps the product out of 32-bit arithmetic; over_limit must already have
  // passed the dimensions.
  return std::make_shared_for_overwrite<std::uint8_t[]>(std::size_t{width} * height * 4);
}

Result decode_png(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Releases libpng's state on every return below. The error texts live inside `png` and are
  // copied into the result before this runs.
  struct Free {
    png_image* p;
    ~Free() { png_image_free(p); }
  } free_png{&png};
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return failed(png.message);
  if (auto e = over_limit(png.width, png.height, limit)) return failed(*e);
  // Set after the header is read, because reading it fills in the file's own format. Palette, grey
  // and 16-bit pictures are then converted to 8-bit RGBA by the final read.
  png.format = PNG_FORMAT_RGBA;
  auto pixels = pixel_buffer(png.width, png.height);
  if (!png_image_finish_read(&png, nullptr, pixels.get(), 0 /* rows of width x 4 bytes */, nullptr)) {
    return failed(png.message);
  }
  return Picture{png.width, png.height, std::move(pixels)};
}

Result decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  const tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return failed(tjGetErrorStr2(nullptr));
  // Frees the decompressor on each return from here on, after its error text has been copied.
  struct Destroy {
    tjhandle h;
    ~Destroy() { tjDestroy(h); }
  } destroy{tj};
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const auto* data = bytes.data();
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return failed(tjGetErrorStr2(tj));
  }
  if (auto e = over_limit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), limit)) return failed(*e);
  // Tested before the buffer is allocated, so an unsupported picture costs only the header read.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return failed("CMYK JPEG pictures are not supported");
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  auto pixels = pixel_buffer(w, h);
  // Stopping on warnings makes a truncated or damaged file an error, where the library would
  // otherwise return a partly filled picture. Limiting scans refuses progressive files with an
  // excessive number of them, which are small but slow to decode.
  if (tjDecompress2(tj, data, size, pixels.get(), width, width * 4, height, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    return failed(tjGetErrorStr2(tj));
  }
  return Picture{w, h, std::move(pixels)};
}

std::string webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoder ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid WebP decoding parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP data is truncated";
    default: return "WebP decoding failed";
  }
}

// Decodes just the first frame, composed on the full canvas, so an animation becomes a still
// picture.
Result decode_webp_animation(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return failed("WebP decoder version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  // A shared_ptr given a null pointer and a deleter still calls the deleter, hence the null test
  // in it.
  std::shared_ptr<WebPAnimDecoder> decoder(WebPAnimDecoderNew(&data, &options), [](WebPAnimDecoder* d) {
    if (d != nullptr) WebPAnimDecoderDelete(d);
  });
  if (!decoder) return failed("WebP animation could not be read");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return failed("WebP animation could not be read");
  if (auto e = over_limit(info.canvas_width, info.canvas_height, limit)) return failed(*e);
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // One call is enough. Another would draw the next frame over the same canvas that the picture
  // points to.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return failed("WebP animation frame could not be decoded");
  // The canvas lives as long as the decoder: the picture shares it.
  return Picture{info.canvas_width, info.canvas_height, std::shared_ptr<const std::uint8_t[]>(decoder, frame)};
}

Result decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return failed("WebP decoder version mismatch");
  // Fills config.input from the header alone: the size, and whether the file is animated.
  if (const auto status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input); status != VP8_STATUS_OK) {
    return failed(webp_status_text(status));
  }
  const auto w = static_cast<std::uint32_t>(config.input.width), h = static_cast<std::uint32_t>(config.input.height);
  if (auto e = over_limit(w, h, limit)) return failed(*e);
  // The animation decoder reads the frames' headers before it allocates its canvas, whose size
  // was just checked.
  if (config.input.has_animation) return decode_webp_animation(bytes, limit);
  auto pixels = pixel_buffer(w, h);
  config.output.colorspace = MODE_RGBA;
  // Makes libwebp write straight into `pixels` and leaves their ownership here, so
  // WebPFreeDecBuffer below does not free them.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.get();
  // The cast cannot overflow: a WebP side is at most 16383 pixels, or 65532 bytes a row.
  config.output.u.RGBA.stride = static_cast<int>(w * 4);
  config.output.u.RGBA.size = std::size_t{w} * h * 4;
  const auto status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return failed(webp_status_text(status));
  return Picture{w, h, std::move(pixels)};
}

}  // namespace

// Looks only at signatures, so a match does not mean that the file can be decoded. Input too short
// for a signature, empty input included, does not match it.
std::optional<Format> sniff_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) return Format::png;
  if (starts_with(bytes, 0, "\xFF\xD8\xFF")) return Format::jpeg;
  // Bytes 4 to 7 hold the container's length and are skipped. "RIFF" alone is not enough, since
  // other formats such as WAV begin with it too.
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return Format::webp;
  return std::nullopt;
}

// The handler covers the whole body, so running out of memory in any of the decoders' C++
// allocations becomes an ordinary error. Other exceptions pass through.
std::expected<Picture, DecodeError> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_decoded_bytes) try {
  const auto format = sniff_format(bytes);
  if (!format) return std::unexpected(DecodeError{DecodeError::unsupported_format, {}});
  switch (*format) {
    case Format::png: return decode_png(bytes, max_decoded_bytes);
    case Format::jpeg: return decode_jpeg(bytes, max_decoded_bytes);
    case Format::webp: return decode_webp(bytes, max_decoded_bytes);
  }
  return std::unexpected(DecodeError{DecodeError::unsupported_format, {}});
} catch (const std::bad_alloc&) {
  return failed("out of memory");
}

}  // namespace image
