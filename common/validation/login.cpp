/*
 * Checks a login by trial parsing: the one-time code and the URLs are trimmed, parsed, and the
 * parsed results dropped, so the login itself is left unchanged.
 */
#include "common/validation/login.h"

#include "common/url/unicode.h"
#include "common/url_matching/url_matcher.h"
#include "totp/uri/totp.h"

namespace validation {

// Any kind other than InvalidTotp reads as "InvalidURL".
std::string LoginError::message() const { return kind == Case::InvalidTotp ? "InvalidTOTP" : "InvalidURL"; }

std::expected<void, LoginError> validate_login(const Login& login) {
  if (login.totp) {
    const std::string_view totp = url::trim_unicode_whitespace(*login.totp);
    if (!totp.empty() && !totp::Totp::from_uri(totp)) return std::unexpected(LoginError{LoginError::Case::InvalidTotp});
  }
  for (const std::string& text : login.urls) {
    const std::string_view u = url::trim_unicode_whitespace(text);
    if (!u.empty() && !url_matching::parse_url(u)) return std::unexpected(LoginError{LoginError::Case::InvalidUrl});
  }
  return {};
}

}  // namespace validation
