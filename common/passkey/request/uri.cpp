/*
 * Parses text as a URL, with at most one retry, and converts the last parse error into a
 * PasskeyError.
 */
#include "common/passkey/request/uri.h"

#include <string>

namespace passkey {

std::expected<url::Url, PasskeyError> parse_uri(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed && parsed.error() == url::ParseError::RelativeUrlWithoutBase) {
    // Replaces the first result, so a failed retry is reported with its own reason.
    parsed = url::Url::parse("https://" + std::string(text));
  }
  if (!parsed) return std::unexpected(PasskeyError::invalid_uri("Error parsing uri: " + std::string(url::message(parsed.error()))));
  return std::move(*parsed);
}

}  // namespace passkey
