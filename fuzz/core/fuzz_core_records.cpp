// The host's JSON texts (logins array, credentials object) on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "Core/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto logins = Core::decodeBridgedLogins(text)) {
    for (const auto& login : *logins) (void)login.quickTypeUrls();
  }
  (void)Core::decodeBridgedCredentials(text);
  return 0;
}
