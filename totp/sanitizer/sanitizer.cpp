/*
 * Reduces a stored one-time code to what a user edits and rebuilds a full URI on saving, both by
 * way of Totp::from_uri.
 */
#include "totp/sanitizer/sanitizer.h"

#include "common/url/unicode.h"

namespace totp {

std::string uri_for_editing(std::string_view uri_or_secret) {
  auto t = Totp::from_uri(uri_or_secret);
  if (!t) return std::string(uri_or_secret);
  // The label and issuer are not compared: uri_for_saving restores them from the original.
  const bool defaults = t->algorithm_or_default() == TotpAlgorithm::sha1 && t->digits_or_default() == kDefaultDigits &&
                        t->period_or_default() == kDefaultPeriod;
  return defaults ? std::move(t->secret) : std::string(uri_or_secret);
}

std::expected<std::string, TotpError> uri_for_saving(std::string_view original_uri, std::string_view edited_uri) {
  std::optional<std::string> fallback_label, fallback_issuer;
  if (auto original = Totp::from_uri(original_uri)) {
    // An unreadable original is no error; it only leaves nothing to fall back on.
    fallback_label = std::move(original->label);
    fallback_issuer = std::move(original->issuer);
  }
  const std::string_view edited = url::trim_unicode_whitespace(edited_uri);
  if (edited.empty()) return std::string();
  auto t = Totp::from_uri(edited);
  if (!t) {
    // A URI with an empty secret removes the code, as blank text does.
    if (t.error().value == TotpError::EmptySecret) return std::string();
    return std::unexpected(TotpError{TotpError::NotTotpUri, {}});
  }
  return t->to_uri(fallback_label, fallback_issuer);
}

}  // namespace totp
