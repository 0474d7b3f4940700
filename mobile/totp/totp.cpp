#include "mobile/totp/totp.h"

#include "common/url/unicode.h"
#include "totp/sanitizer/sanitizer.h"

namespace mobile {
namespace {

std::optional<base::InternalError> unreadable_text(std::string_view name, std::string_view text) {
  if (url::is_valid_utf8(text)) return std::nullopt;
  return base::argument_error(name, "not valid UTF-8");
}

std::optional<base::InternalError> unreadable_record(const totp::Totp& t) {
  for (const auto* text : {t.label ? &*t.label : nullptr, &t.secret, t.issuer ? &*t.issuer : nullptr}) {
    if (text != nullptr && !url::is_valid_utf8(*text)) return base::argument_error("totp", "not valid UTF-8");
  }
  if (t.algorithm) {
    auto algorithm = base::enum_from_int("totp", "TotpAlgorithm", static_cast<std::int64_t>(*t.algorithm),
                                         {totp::TotpAlgorithm::sha1, totp::TotpAlgorithm::sha256, totp::TotpAlgorithm::sha512});
    if (!algorithm) return algorithm.error();
  }
  return std::nullopt;
}

template <class T>
base::ApiResult<T, totp::TotpError> lift(std::expected<T, totp::TotpError>&& r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(*r);
}

}  // namespace

base::ApiResult<totp::Totp, totp::TotpError> TotpUriParser::parse(std::string_view uri_string) const {
  return base::guard([&]() -> base::ApiResult<totp::Totp, totp::TotpError> {
    if (auto e = unreadable_text("uri_string", uri_string)) return std::unexpected(*e);
    return lift(totp::Totp::from_uri(uri_string));
  });
}

std::expected<totp::TotpAlgorithm, base::InternalError> TotpHandler::get_algorithm(const totp::Totp& t) const {
  if (auto e = unreadable_record(t)) return std::unexpected(*e);
  return t.algorithm_or_default();
}

std::expected<std::uint8_t, base::InternalError> TotpHandler::get_digits(const totp::Totp& t) const {
  if (auto e = unreadable_record(t)) return std::unexpected(*e);
  return t.digits_or_default();
}

std::expected<std::uint16_t, base::InternalError> TotpHandler::get_period(const totp::Totp& t) const {
  if (auto e = unreadable_record(t)) return std::unexpected(*e);
  return t.period_or_default();
}

std::expected<std::string, base::InternalError> TotpUriSanitizer::uri_for_editing(std::string_view uri_or_secret) const {
  return base::guard([&]() -> std::expected<std::string, base::InternalError> {
    if (auto e = unreadable_text("uri_or_secret", uri_or_secret)) return std::unexpected(*e);
    return totp::uri_for_editing(uri_or_secret);
  });
}

base::ApiResult<std::string, totp::TotpError> TotpUriSanitizer::uri_for_saving(std::string_view original_uri,
                                                                              std::string_view edited_uri) const {
  return base::guard([&]() -> base::ApiResult<std::string, totp::TotpError> {
    if (auto e = unreadable_text("original_uri", original_uri)) return std::unexpected(*e);
    if (auto e = unreadable_text("edited_uri", edited_uri)) return std::unexpected(*e);
    return lift(totp::uri_for_saving(original_uri, edited_uri));
  });
}

base::ApiResult<totp::TotpTokenResult, totp::TotpError> TotpTokenGenerator::generate_token(
    std::string_view uri, std::uint64_t current_time) const {
  using R = base::ApiResult<totp::TotpTokenResult, totp::TotpError>;
  return base::guard([&]() -> R {
    if (auto e = unreadable_text("uri", uri)) return std::unexpected(*e);
    return lift(totp::generate_token(uri, current_time));
  });
}

}  // namespace mobile
