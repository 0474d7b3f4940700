#pragma once

// Reading WebAuthn creation options from outside JSON, with the site fix-ups for requests that
// the strict reader refuses.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/passkey/webauthn/options.h"

namespace passkey {

namespace detail {
// The reading of fix_create_request with the reader's reason as the failure.
std::expected<CreationOptions, std::string> fix_create_request_text(std::string_view request,
                                                                    std::optional<std::string_view> site);
}  // namespace detail

}  // namespace passkey
