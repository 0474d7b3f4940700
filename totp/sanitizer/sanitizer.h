#pragma once

// Converts between the one-time-code text stored in an item and the text a user edits.

#include <expected>
#include <string>
#include <string_view>

#include "totp/uri/totp.h"

namespace totp {

// The bare secret when the stored URI uses only the default algorithm, digits and period;
// otherwise the text unchanged. Never fails.
std::string uri_for_editing(std::string_view uri_or_secret);

// A full otpauth URI for what the user typed, keeping the previous URI's label and issuer where
// the new text has none; the empty text when the edit removes the code. Fails with NotTotpUri
// for a URL that is not a readable one-time-code URI.
std::expected<std::string, TotpError> uri_for_saving(std::string_view original_uri, std::string_view edited_uri);

}  // namespace totp
