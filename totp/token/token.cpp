/*
 * Turns an otpauth text and a time into a one-time code. generate_token has Totp::from_uri read
 * the record, derives the HMAC key from its secret, divides the time by the period to get the
 * counter, and passes both to hotp, which truncates the MAC to decimal digits. Nothing is kept
 * between calls.
 */
#include "totp/token/token.h"

#include <array>

#include "common/crypto/digest.h"
#include "common/encoding/base32.h"

namespace totp {
namespace {

crypto::HashAlgorithm hash_of(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::sha1: return crypto::HashAlgorithm::Sha1;
    case TotpAlgorithm::sha256: return crypto::HashAlgorithm::Sha256;
    case TotpAlgorithm::sha512: return crypto::HashAlgorithm::Sha512;
  }
  return crypto::HashAlgorithm::Sha1;
}

}  // namespace

base::SecretBytes secret_key(std::string_view secret) {
  base::SecretBytes normalised;
  normalised.reserve(secret.size());
  for (char c : secret) {
    if (c == ' ' || c == '-' || c == '_') continue;
    normalised.push_back(static_cast<std::uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c));
  }
  const std::string_view text(reinterpret_cast<const char*>(normalised.data()), normalised.size());
  // Unpadded base32 first; correctly padded base32 decodes the same way. Any other text, a
  // misplaced "=" included, is used as its own bytes.
  if (auto key = encoding::base32_decode(text, encoding::Base32Padding::Forbidden)) return std::move(*key);
  if (text.find('=') != std::string_view::npos) {
    if (auto key = encoding::base32_decode(text, encoding::Base32Padding::Required)) return std::move(*key);
  }
  return normalised;
}

std::string hotp(TotpAlgorithm algorithm, std::span<const std::uint8_t> key, std::uint64_t counter, std::uint8_t digits) {
  // The counter is written big-endian: the loop fills the last byte first, so counter 1 gives
  // seven zero bytes and then 0x01.
  std::array<std::uint8_t, 8> message;
  for (int i = 7; i >= 0; --i) {
    message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter & 0xFF);
    counter >>= 8;
  }
  const std::vector<std::uint8_t> mac = crypto::hmac(hash_of(algorithm), key, message);
  // The offset is 0 to 15, so offset + 3 is at most 18 and stays inside even the 20-byte SHA-1
  // MAC.
  const std::size_t offset = mac.back() & 0x0F;
  const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                               (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  // At 9 digits the modulus is 1,000,000,000, which still fits 32 bits; a tenth factor would
  // overflow.
  std::uint32_t modulus = 1;
  for (int i = 0; i < digits; ++i) modulus *= 10;
  std::string token = std::to_string(binary % modulus);
  if (token.size() < digits) token.insert(0, digits - token.size(), '0');
  return token;
}

std::expected<TotpTokenResult, TotpError> generate_token(std::string_view uri, std::uint64_t current_time) {
  auto t = Totp::from_uri(uri);
  if (!t) return std::unexpected(std::move(t.error()));
  const base::SecretBytes key = secret_key(t->secret);
  // With a period of 30, times 30 to 59 share counter 1. The divisor is not zero: the reader
  // rejects a period of 0.
  std::string token = hotp(t->algorithm_or_default(), key, current_time / t->period_or_default(), t->digits_or_default());
  return TotpTokenResult{std::move(*t), std::move(token), current_time};
}

}  // namespace totp
