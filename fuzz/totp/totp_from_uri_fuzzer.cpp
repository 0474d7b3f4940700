// The one-time-code reader on arbitrary bytes, with the writer, the sanitizer and the token
// generator behind it: no crash, no sanitizer report, and what the writer writes reads back
// with the same secret and issuer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/url/unicode.h"
#include "totp/sanitizer/sanitizer.h"
#include "totp/token/token.h"
#include "totp/uri/totp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto t = totp::Totp::from_uri(input);
  if (t) {
    const std::string written = t->to_uri();
    auto back = totp::Totp::from_uri(written);
    if (url::is_valid_utf8(t->secret) && !t->secret.empty()) {
      if (!back || back->secret != t->secret) std::abort();
      if (t->issuer && back->issuer != t->issuer) std::abort();
    }
  }
  (void)totp::generate_token(input, 1700000000);
  (void)totp::uri_for_editing(input);
  (void)totp::uri_for_saving(input, input);
  (void)totp::uri_for_saving("otpauth://totp/A:b?secret=S", input);
  return 0;
}
