/*
 * Runs the conversion of common/image inside base::guard and passes its ConvertImageError on
 * unchanged.
 */
#include "mobile/image/image_converter.h"

namespace mobile {

base::ApiResult<std::vector<std::uint8_t>, ConvertImageError> ImageConverter::convert_to_256_webp(
    std::span<const std::uint8_t> input) const {
  using R = base::ApiResult<std::vector<std::uint8_t>, ConvertImageError>;
  return base::guard([&]() -> R {
    auto webp = image::convert_to_256_webp(input);
    if (!webp) return std::unexpected(std::move(webp.error()));
    return std::move(*webp);
  });
}

}  // namespace mobile
