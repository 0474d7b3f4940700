#pragma once

// Time-based one-time codes (RFC 6238 with the truncation of RFC 4226) for a stored
// one-time-code text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/base/secret_bytes.h"
#include "totp/uri/totp.h"

namespace totp {

struct TotpTokenResult {
  Totp totp;           // as the reader produced it, no defaults filled in
  std::string token;   // decimal, left-padded with "0" to the number of digits
  std::uint64_t timestamp;
  friend bool operator==(const TotpTokenResult&, const TotpTokenResult&) = default;
};

// The HMAC key of a secret: the secret with " ", "-" and "_" removed and ASCII letters
// upper-cased; base32-decoded when it is base32 (unpadded, or with correct RFC 4648 padding),
// else its own UTF-8 bytes.
base::SecretBytes secret_key(std::string_view secret);

// The code of `uri` (an otpauth URI or a bare secret) at `current_time` (Unix seconds). Reader
// failures are returned unchanged.
std::expected<TotpTokenResult, TotpError> generate_token(std::string_view uri, std::uint64_t current_time);

// The code itself (RFC 4226) for a key and a counter, with 1 to 9 digits.
std::string hotp(TotpAlgorithm algorithm, std::span<const std::uint8_t> key, std::uint64_t counter, std::uint8_t digits);

}  // namespace totp
