// Strict request-options reading of arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/passkey/webauthn/options_json.h"

// Reads the input as request-options JSON and ignores a success; a failure whose reason contains a
// line break aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto options = passkey::read_request_options_json(text);
  if (!options && options.error().find('\n') != std::string::npos) std::abort();
  return 0;
}
