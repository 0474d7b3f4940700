#pragma once

// Offered object ImageConverter (stateless; hold it in a std::shared_ptr where a shared handle
// is wanted): a JPEG, PNG or WebP picture as a lossy WebP of at most 256 x 256 pixels aimed at
// 10240 bytes (common/image/convert.h).

#include <cstdint>
#include <span>
#include <vector>

#include "common/base/error.h"
#include "common/image/convert.h"

namespace mobile {

using image::ConvertImageError;

class ImageConverter {
 public:
  // `Image("Image too big. Max size allowed: 10485760")` past 10485760 bytes of input,
  // `UnsupportedInputFormat` for other formats, `Image("<what failed>")` when decoding or
  // encoding fails.
  base::ApiResult<std::vector<std::uint8_t>, ConvertImageError> convert_to_256_webp(
      std::span<const std::uint8_t> input) const;
};

}  // namespace mobile
