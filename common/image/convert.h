#pragma once

// A JPEG, PNG or WebP picture turned into a lossy WebP of at most 256 x 256 pixels aimed at
// 10240 bytes, for icons and thumbnails. In this order: an input over 10485760 bytes is
// refused (whatever it holds); a format other than the three is unsupported; the picture is
// decoded (decode.h) under a limit of 536870912 bytes of pixels; a picture larger than the box
// is fitted into it with Lanczos3 (resize.h), a smaller one is kept as it is; the result is
// encoded (webp_encode.h).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/image/decode.h"

namespace image {

struct ConvertImageError {
  enum Case : std::uint8_t { UnsupportedInputFormat, Image };
  Case value;
  std::string text;  // Image: what failed
  // "UnsupportedInputFormat", or `Image("<text>")` with the text quoted as a literal.
  std::string message() const;
  friend bool operator==(const ConvertImageError&, const ConvertImageError&) = default;
};

inline constexpr std::size_t kMaxInputBytes = 10485760;
inline constexpr std::uint32_t kTargetBox = 256;

struct ConvertLimits {
  std::size_t max_input_bytes = kMaxInputBytes;
  std::uint64_t max_decoded_bytes = kMaxDecodedBytes;  // lowered by the fuzz target
};

std::expected<std::vector<std::uint8_t>, ConvertImageError> convert_to_256_webp(std::span<const std::uint8_t> input,
                                                                                const ConvertLimits& limits = {});

}  // namespace image
