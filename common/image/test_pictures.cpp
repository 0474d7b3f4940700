/*
 * Builds the test pictures: raw RGBA generators, encoders that turn them into PNG, JPEG and WebP
 * bytes, and two functions that patch a real file's header to claim another size. The generators
 * are deterministic, so a failing test sees the same picture on the next run. Encoders expect
 * tightly packed rows and report failures of the encoding call by throwing std::runtime_error.
 * Library-owned output is copied into a Bytes before it is released, so callers own what they get.
 */
#include "common/image/test_pictures.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

namespace image::testing {

Rgba noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool random_alpha) {
  std::mt19937 rng(seed);
  Rgba out{width, height, Bytes(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    // Each channel takes the low 8 bits of one draw. Random alpha uses a fourth draw per pixel, so
    // for one seed the two modes give different colours from the second pixel on.
    for (int c = 0; c < 3; ++c) out.pixels[i + c] = static_cast<std::uint8_t>(rng());
    out.pixels[i + 3] = random_alpha ? static_cast<std::uint8_t>(rng()) : 255;
  }
  return out;
}

Rgba scene(std::uint32_t width, std::uint32_t height) {
  Rgba out{width, height, Bytes(std::size_t{width} * height * 4)};
  // The fixed seed makes the picture depend on its size alone.
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &out.pixels[(std::size_t{y} * width + x) * 4];
      // The disc has a radius of a quarter of the height and is centred a third of the way across,
      // halfway down.
      const bool disc = (x - width / 3.0) * (x - width / 3.0) + (y - height / 2.0) * (y - height / 2.0) < height * height / 16.0;
      p[0] = static_cast<std::uint8_t>(disc ? 230 : 255 * x / width);
      p[1] = static_cast<std::uint8_t>(disc ? 40 : 255 * y / height);
      // Blue alternates in 64-pixel squares, so a 64x64 scene lies within one square and has a
      // base blue of 60 throughout.
      p[2] = static_cast<std::uint8_t>((x / 64 + y / 64) % 2 ? 180 : 60);
      // Adds grain of 0 to 8, capped so that it cannot wrap: 251 + 8 stays at 255 instead of
      // becoming 3.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255, p[c] + static_cast<int>(rng() % 9)));
      p[3] = 255;
    }
  }
  return out;
}

Rgba solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Rgba out{width, height, Bytes(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    out.pixels[i] = r, out.pixels[i + 1] = g, out.pixels[i + 2] = b, out.pixels[i + 3] = a;
  }
  return out;
}

Bytes png(const Rgba& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only computes the size needed; the second call writes into a buffer
  // of that size. The row stride of 0 stands for packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  // The second call stores the number of bytes written in `size`, so the buffer is trimmed to
  // that.
  out.resize(size);
  return out;
}

Bytes jpeg(const Rgba& picture, int quality, bool cmyk) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes cmyk_pixels;
  const std::uint8_t* source = picture.pixels.data();
  if (cmyk) {  // any four channels will do
    cmyk_pixels = picture.pixels;
    source = cmyk_pixels.data();
  }
  // A null `buffer` with size 0 lets TurboJPEG allocate the output, which is why it goes back
  // through tjFree. The pitch of 0 means packed rows, and the alpha of RGBA input is not encoded.
  const int rc = tjCompress2(tj, source, static_cast<int>(picture.width), 0, static_cast<int>(picture.height),
                             cmyk ? TJPF_CMYK : TJPF_RGBA, &buffer, &size, cmyk ? TJSAMP_444 : TJSAMP_420, quality, 0);
  if (rc != 0) throw std::runtime_error(tjGetErrorStr2(tj));
  Bytes out(buffer, buffer + size);
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

Bytes webp_lossless(const Rgba& picture) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;  // keep the colour under transparent pixels
  WebPPicture p;
  WebPPictureInit(&p);
  p.width = static_cast<int>(picture.width);
  p.height = static_cast<int>(picture.height);
  // Has to be set before the import: otherwise the pixels would be converted to YUV, and the
  // result would no longer match the source exactly.
  p.use_argb = 1;
  WebPPictureImportRGBA(&p, picture.pixels.data(), static_cast<int>(picture.width * 4));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  p.writer = WebPMemoryWrite;
  p.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &p);
  WebPPictureFree(&p);
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  // Tested only after the picture and the writer have been released, so the throw leaves neither
  // behind.
  if (!ok) throw std::runtime_error("WebPEncode failed");
  return out;
}

Bytes animated_webp(const std::vector<Rgba>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  // The first frame sets the canvas, and its width is also used as the row stride of the later
  // ones. An empty list throws std::out_of_range here.
  const int width = static_cast<int>(frames.at(0).width), height = static_cast<int>(frames.at(0).height);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const auto& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    WebPPictureImportRGBA(&picture, frame.pixels.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // The null frame ends the animation and gives the last frame its duration: two frames start at 0
  // and 100 ms, and the end is at 200 ms.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder, &data)) throw std::runtime_error("WebPAnimEncoderAssemble failed");
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
  Bytes out = png(solid(8, 8, 1, 2, 3, 255));
  // IHDR's width and height follow the signature (8), the length (4) and the type (4); its CRC
  // covers the type and the 13 data bytes.
  for (int i = 0; i < 4; ++i) {
    // Big-endian, highest byte first: 30000 is 0x7530 and is stored as 00 00 75 30.
    out[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    out[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // Without a matching CRC libpng would reject the header as damaged, and the claimed size would
  // never reach the limit check.
  const auto crc = crc32(0, out.data() + 12, 17);
  for (int i = 0; i < 4; ++i) out[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return out;
}

Bytes jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  Bytes out = jpeg(solid(8, 8, 1, 2, 3, 255));
  // The frame header: FF C0, length (2), precision (1), height (2), width (2).
  for (std::size_t i = 2; i + 8 < out.size(); ++i) {
    if (out[i] == 0xFF && out[i + 1] == 0xC0) {
      out[i + 5] = static_cast<std::uint8_t>(height >> 8), out[i + 6] = static_cast<std::uint8_t>(height);
      out[i + 7] = static_cast<std::uint8_t>(width >> 8), out[i + 8] = static_cast<std::uint8_t>(width);
      return out;
    }
  }
  throw std::runtime_error("no frame header");
}

std::pair<int, int> webp_size(const Bytes& webp) {
  int width = 0, height = 0;
  // Reads the headers only; no pixels are decoded.
  if (!WebPGetInfo(webp.data(), webp.size(), &width, &height)) return {0, 0};
  return {width, height};
}

}  // namespace image::testing
