#pragma once

// Reading WebAuthn creation options from outside JSON, with the site fix-ups for requests that
// the strict reader refuses.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/passkey/error/passkey_error.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

// The creation options of `request`: read strictly, and when that fails, read again after the
// site fix-ups for `site` (the caller's origin text, an app's relying-party identifier, or none)
// and a general normalisation. An empty "pubKeyCredParams" becomes ES256 then RS256. Fails with
// SerializationError "Error parsing request: <reason>" (the reason of the last strict reading).
std::expected<CreationOptions, PasskeyError> fix_create_request(std::string_view request,
                                                                std::optional<std::string_view> site);

// The strict reading alone, with the same error.
std::expected<CreationOptions, PasskeyError> parse_creation_options(std::string_view text);

namespace detail {
// The reading of fix_create_request with the reader's reason as the failure.
std::expected<CreationOptions, std::string> fix_create_request_text(std::string_view request,
                                                                    std::optional<std::string_view> site);
}  // namespace detail

}  // namespace passkey
