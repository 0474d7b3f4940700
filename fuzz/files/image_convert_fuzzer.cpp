// The image converter on arbitrary bytes, with the decoded-picture limit lowered to 16 MiB (a
// 4096 x 4096 lossless WebP of one colour is about 700 bytes and decodes to 64 MiB). A result
// is a WebP of at most 256 x 256 pixels.
#include <webp/decode.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/image/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const image::ConvertLimits limits{.max_input_bytes = image::kMaxInputBytes, .max_decoded_bytes = 16 << 20};
  auto webp = image::convert_to_256_webp(std::span(data, size), limits);
  if (!webp) return 0;
  int width = 0, height = 0;
  if (!WebPGetInfo(webp->data(), webp->size(), &width, &height) || width < 1 || height < 1 || width > 256 || height > 256) {
    __builtin_trap();
  }
  return 0;
}
