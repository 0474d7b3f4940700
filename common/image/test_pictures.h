#pragma once

// Pictures made in memory for the image tests and benchmarks, each encoded by the format's own
// library (libpng, TurboJPEG, libwebp): none is a file from elsewhere.

#include <cstdint>
#include <vector>

namespace image::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint32_t width, height;
  Bytes pixels;  // width x height x 4
};

// Random R, G, B from mt19937 seeded with `seed`; alpha 255, or random too.
Rgba noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool random_alpha = false);
// Smooth colour ramps with a few hard edges: something like a photograph to a codec.
Rgba scene(std::uint32_t width, std::uint32_t height);
Rgba solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

Bytes png(const Rgba& picture);
Bytes jpeg(const Rgba& picture, int quality = 90, bool cmyk = false);
Bytes webp_lossless(const Rgba& picture);
// An animation of the given frames, all of the first one's size.
Bytes animated_webp(const std::vector<Rgba>& frames);

// A small PNG or JPEG whose header claims width x height pixels.
Bytes png_claiming(std::uint32_t width, std::uint32_t height);
Bytes jpeg_claiming(std::uint16_t width, std::uint16_t height);

// Width and height as libwebp reads them from a WebP file; 0 x 0 when it cannot.
std::pair<int, int> webp_size(const Bytes& webp);

}  // namespace image::testing
