// A localisation table's text.
#include <cstdint>
#include <string_view>

#include "platform/foundation/localization.h"

// Parses the input as a strings table and, if that succeeds, formats each value with a string and
// an integer argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto table = foundation::parseStringsTable(text)) {
    for (const auto& [key, value] : *table) (void)foundation::localizedFormat(value, "x", 1);
  }
  return 0;
}
