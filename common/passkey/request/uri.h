#pragma once

// The origin URI rule every passkey operation reads a URL, service identifier or origin with.

#include <expected>
#include <string_view>

#include "common/passkey/error/passkey_error.h"
#include "common/url/url.h"

namespace passkey {

// `text` as a URL; a relative reference (such as a bare host name) is read again with
// "https://" in front. InvalidUri "Error parsing uri: <reason>" otherwise.
std::expected<url::Url, PasskeyError> parse_uri(std::string_view text);

}  // namespace passkey
