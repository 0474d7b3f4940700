#pragma once

// The one-time-code record, its "otpauth" URI form (reader and writer) and the error type every
// one-time-code operation reports.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace totp {

enum class TotpAlgorithm : std::uint8_t { sha1, sha256, sha512 };

inline constexpr TotpAlgorithm kDefaultAlgorithm = TotpAlgorithm::sha1;
inline constexpr std::uint8_t kDefaultDigits = 6;
inline constexpr std::uint16_t kDefaultPeriod = 30;

// "SHA1", "SHA256" or "SHA512".
std::string_view algorithm_name(TotpAlgorithm algorithm);

struct TotpError {
  // In wire order.
  enum Case : std::uint8_t {
    NotTotpUri,
    InvalidAuthority,  // holds the authority as written
    NoAuthority,
    InvalidAlgorithm,  // holds the value before upper-casing
    InvalidScheme,     // holds the scheme
    UrlParseError,     // holds a text; no operation reports it
    NoSecret,
    EmptySecret,
    NoQueries,
    SecretParseError,  // no operation reports it
    InvalidDigitsError,
    InvalidPeriodError,
  };
  Case value;
  std::string text;  // for the cases that hold one
  // The case name, and for a case that holds a text that text quoted in parentheses
  // (InvalidScheme("ftp"), URLParseError("...")).
  std::string message() const;
  friend bool operator==(const TotpError&, const TotpError&) = default;
};

struct Totp {
  std::optional<std::string> label;
  std::string secret;
  std::optional<std::string> issuer;
  std::optional<TotpAlgorithm> algorithm;
  std::optional<std::uint8_t> digits;    // 1 to 9 when present
  std::optional<std::uint16_t> period;   // seconds, at least 1 when present

  // Reads an "otpauth://totp/..." URI; a text that is not an absolute URL is a bare secret (its
  // white space removed, every other field absent).
  static std::expected<Totp, TotpError> from_uri(std::string_view text);

  // Writes the URI with explicit algorithm, digits and period (defaults where absent). A fallback
  // is used only where the record's own label or issuer is absent.
  std::string to_uri(std::optional<std::string_view> fallback_label = std::nullopt,
                     std::optional<std::string_view> fallback_issuer = std::nullopt) const;

  TotpAlgorithm algorithm_or_default() const { return algorithm.value_or(kDefaultAlgorithm); }
  std::uint8_t digits_or_default() const { return digits.value_or(kDefaultDigits); }
  std::uint16_t period_or_default() const { return period.value_or(kDefaultPeriod); }

  friend bool operator==(const Totp&, const Totp&) = default;
};

}  // namespace totp
