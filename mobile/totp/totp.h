#pragma once

// Offered objects of the one-time-code family: TotpUriParser, TotpHandler, TotpUriSanitizer and
// TotpTokenGenerator. All are stateless; hold them in a std::shared_ptr where a shared handle is
// wanted. Besides their TotpError cases, every operation fails with the internal error for an
// argument it cannot read (a text that is not UTF-8, an algorithm outside its cases).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "totp/token/token.h"
#include "totp/uri/totp.h"

namespace mobile {

class TotpUriParser {
 public:
  // Exactly the reader: the secret need not be base32.
  base::ApiResult<totp::Totp, totp::TotpError> parse(std::string_view uri_string) const;
};

class TotpHandler {
 public:
  std::expected<totp::TotpAlgorithm, base::InternalError> get_algorithm(const totp::Totp& totp) const;
  std::expected<std::uint8_t, base::InternalError> get_digits(const totp::Totp& totp) const;
  std::expected<std::uint16_t, base::InternalError> get_period(const totp::Totp& totp) const;
};

class TotpUriSanitizer {
 public:
  std::expected<std::string, base::InternalError> uri_for_editing(std::string_view uri_or_secret) const;
  base::ApiResult<std::string, totp::TotpError> uri_for_saving(std::string_view original_uri,
                                                              std::string_view edited_uri) const;
};

class TotpTokenGenerator {
 public:
  // `current_time` is Unix time in whole seconds.
  base::ApiResult<totp::TotpTokenResult, totp::TotpError> generate_token(std::string_view uri,
                                                                         std::uint64_t current_time) const;
};

}  // namespace mobile
