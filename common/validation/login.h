#pragma once

// A login record checked before it is stored: its one-time-code text and its URLs must be
// readable.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace validation {

struct Login {
  std::string title;
  std::string username;
  std::string password;
  std::optional<std::string> totp;
  std::vector<std::string> urls;
  friend bool operator==(const Login&, const Login&) = default;
};

struct LoginError {
  // Wire order.
  enum class Case : std::int32_t { InvalidTotp, InvalidUrl };
  Case kind;
  // "InvalidTOTP" or "InvalidURL".
  std::string message() const;
  friend bool operator==(const LoginError&, const LoginError&) = default;
};

// Checks run in order and the first failure decides: the one-time code, then each URL in list
// order. A one-time code or URL that is empty after trimming Unicode white space passes; any
// other one-time code must read as a one-time-code URI or bare secret (Totp::from_uri of the
// trimmed text), any other URL must give a URL to the matcher (url_matching::parse_url of the
// trimmed text, no private domains).
std::expected<void, LoginError> validate_login(const Login& login);

}  // namespace validation
