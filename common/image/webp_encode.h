#pragma once

// Lossy WebP encoding of 8-bit RGBA at the converter's settings: quality 75, effort (method)
// 4, and a target size of 10240 bytes searched over 6 passes (with libwebp's default of one
// pass the search stops after its first guess: 256 x 256 opaque noise then comes out at about
// 41000 bytes instead of about 12000). Alpha, where present, is kept.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace image {

inline constexpr float kWebpQuality = 75;
inline constexpr int kWebpMethod = 4;
inline constexpr int kWebpTargetSize = 10240;
inline constexpr int kWebpPasses = 6;

// The WebP file, or our description of the encoder's failure.
std::expected<std::vector<std::uint8_t>, std::string> encode_webp(const std::uint8_t* rgba, std::uint32_t width,
                                                                  std::uint32_t height);

}  // namespace image
