// HighlightText over any text and any term (the first byte gives the term's length): the
// segments always join back into the text, alternate plain and tinted, and no tinted one is empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DesignSystem/highlight_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view term, text;
  if (!input.empty()) {
    const std::size_t length = static_cast<unsigned char>(input[0]) % input.size();
    term = input.substr(1, length);
    text = input.substr(1 + term.size());
  }
  DesignSystem::HighlightText highlight(text, term, 1);
  if (highlight.texts.size() % 2 != 1) std::abort();
  std::string joined;
  for (std::size_t i = 0; i < highlight.texts.size(); ++i) {
    const auto& run = highlight.texts[i];
    if (run.color.has_value() != (i % 2 == 1)) std::abort();
    if (run.color && run.text.empty()) std::abort();
    joined += run.text;
  }
  if (joined != text) std::abort();
  (void)highlight.body();
  return 0;
}
