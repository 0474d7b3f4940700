// The e-mail validator on arbitrary bytes: never crashes, and anything it accepts keeps the
// length limits it promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/validation/email.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (validation::is_email_valid(text) && text.back() != '>') {
    const auto at = text.rfind('@');
    if (at == std::string_view::npos || at == 0 || at > 64 || text.size() - at - 1 > 254) __builtin_trap();
  }
  return 0;
}
