// Strict creation-options reading of arbitrary text: a result or a one-line reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/passkey/webauthn/options_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto options = passkey::read_creation_options_json(text);
  if (!options && options.error().find('\n') != std::string::npos) std::abort();
  return 0;
}
