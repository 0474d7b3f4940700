#pragma once

// Strict reading of the JSON form of WebAuthn Level 3 creation and request options: members of
// the wrong kind are refused (an integer member does not take a fraction, a boolean member does
// not take a text), a known member given twice is refused, unknown members are ignored, and byte
// strings are read from base64url text, standard base64 text or an array of byte numbers.
// A failure is the reader's one-line description of the fault with its line and column.
//
// Null: an optional member given as null reads exactly as if it were missing, and so takes the
// default WebAuthn gives it. That holds for every member that may be missing, at any depth: a
// number ("timeout"), a text ("rpId", "rp.id", "attestation", "userVerification"), a list
// ("excludeCredentials", "allowCredentials", "hints"), an object ("authenticatorSelection",
// "extensions"). Sites send null for what they mean to leave out, and the site fix-ups turn the
// text "null" into null before reading again. A required member ("challenge", "user.name") and
// "requireResidentKey", a boolean whose default stands in for a missing member only, do not take
// null: it is refused as a value of the wrong kind.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "common/passkey/webauthn/options.h"

namespace passkey {

// Bounds on outside option texts: their size in bytes and their array/object nesting.
inline constexpr std::size_t kMaxOptionsJsonBytes = 1u << 20;
inline constexpr std::size_t kMaxOptionsJsonDepth = 32;

std::expected<CreationOptions, std::string> read_creation_options_json(std::string_view text);
std::expected<RequestOptions, std::string> read_request_options_json(std::string_view text);

// True when `text` fits the bounds above: at most kMaxOptionsJsonBytes long and no array or
// object nested deeper than kMaxOptionsJsonDepth (brackets inside strings do not count). Callers
// check this before handing outside text to a generic JSON reader whose writer recurses.
bool options_json_within_bounds(std::string_view text);

}  // namespace passkey
