/*
 * Takes an encoded picture through a size check, decoding, fitting and WebP encoding, and stops at
 * the first step that fails. An unrecognised format has its own error case; the other failures
 * become the Image case with a text.
 */
#include "common/image/convert.h"

#include "common/base/error.h"
#include "common/image/resize.h"
#include "common/image/webp_encode.h"

namespace image {

std::string ConvertImageError::message() const {
  return value == UnsupportedInputFormat ? "UnsupportedInputFormat" : base::case_message("Image", text);
}

std::expected<std::vector<std::uint8_t>, ConvertImageError> convert_to_256_webp(std::span<const std::uint8_t> input,
                                                                                const ConvertLimits& limits) {
  const auto fail = [](std::string text) {
    return std::unexpected(ConvertImageError{ConvertImageError::Image, std::move(text)});
  };
  // Comes before any look at the content, so the limit itself is still accepted.
  if (input.size() > limits.max_input_bytes) {
    return fail("Image too big. Max size allowed: " + std::to_string(limits.max_input_bytes));
  }
  auto picture = decode(input, limits.max_decoded_bytes);
  if (!picture) {
    if (picture.error().kind == DecodeError::unsupported_format) {
      return std::unexpected(ConvertImageError{ConvertImageError::UnsupportedInputFormat, {}});
    }
    return fail(std::move(picture.error().text));
  }
  // A 1000x500 picture gives 256x128. One that already fits keeps its size and goes to the encoder
  // without being resampled.
  const auto [width, height] = fit_within(picture->width, picture->height, kTargetBox);
  std::expected<std::vector<std::uint8_t>, std::string> webp;
  if (width == picture->width && height == picture->height) {
    webp = encode_webp(picture->rgba.get(), width, height);
  } else {
    // Reads the decoded pixels, so they can be released only after it returns.
    const auto resized = resize_lanczos3(picture->rgba.get(), picture->width, picture->height, width, height);
    picture->rgba.reset();  // the full-size pixels are not needed past this point
    webp = encode_webp(resized.data(), width, height);
  }
  if (!webp) return fail("WebP encoding failed: " + webp.error());
  return std::move(*webp);
}

}  // namespace image
