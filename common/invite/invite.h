#pragma once

// The body signed when a new user is invited to a vault.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace invite {

// The e-mail text's bytes, the byte "|", then the vault key's bytes, all unchanged and without
// length prefixes. The verifier reads exactly these bytes, so the form is kept although it is
// not injective: an "|" inside the e-mail text can move between the two parts.
std::vector<std::uint8_t> create_signature_body(std::string_view email, std::span<const std::uint8_t> vault_key);

}  // namespace invite
