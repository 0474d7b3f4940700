// File names of arbitrary bytes: text that is not UTF-8 gives the internal error; any other
// gives valid UTF-8 of at most 255 bytes without a character the rules remove.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/url/unicode.h"
#include "mobile/file/file_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool utf8 = url::is_valid_utf8(name);
  for (bool windows : {false, true}) {
    auto safe = mobile::FileDecoder().sanitize_filename(name, windows);
    if (!utf8) {
      if (safe || safe.error().message != "argument name: not valid UTF-8") __builtin_trap();
      continue;
    }
    if (!safe || safe->size() > 255 || !url::is_valid_utf8(*safe)) __builtin_trap();
    for (std::size_t i = 0; i < safe->size(); ++i) {
      const auto c = static_cast<unsigned char>((*safe)[i]);
      if (c < 0x20 || std::string_view("/?<>\\:*|\"").find(static_cast<char>(c)) != std::string_view::npos) __builtin_trap();
      if (c == 0xC2 && i + 1 < safe->size() && static_cast<unsigned char>((*safe)[i + 1]) <= 0x9F) __builtin_trap();
    }
    if (size > 255) continue;  // a cut may end on a full stop or a space
    if (!safe->empty() && safe->find_first_not_of('.') == std::string::npos) __builtin_trap();
    if (windows && (safe->ends_with('.') || safe->ends_with(' '))) __builtin_trap();
  }
  return 0;
}
