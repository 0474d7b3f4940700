#pragma once

// The byte structures the authenticator signs and attests: authenticator data (WebAuthn 6.1),
// the COSE public key of attested credential data, the "none" attestation object, and the
// client data JSON the client builds and hashes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/passkey/keys/keys.h"

namespace passkey {

// The product's AAGUID: the same 16 ASCII bytes in every passkey the system creates.
inline constexpr std::array<std::uint8_t, 16> kAaguid = {'M', 'u', 'r', 'v', 'a', 'n', 'e', 'K',
                                                         'e', 'l', 't', 'o', 'K', 'e', 'y', 's'};

// Flags: user present, user verified, backup eligible, backed up; at creation also attested
// credential data. Never the extension-data flag.
inline constexpr std::uint8_t kAssertionFlags = 0x1D;
inline constexpr std::uint8_t kCreationFlags = 0x5D;

// The public half of a key as a COSE key in CTAP2 canonical order: kty, alg, then the curve
// and coordinates (EC2: -1 = 1, -2 x, -3 y; OKP: -1 = 6, -2 x) or the public key (AKP: -1).
std::vector<std::uint8_t> cose_public_key(const RawKeyPair& key);

// rpIdHash || flags 0x5D || counter 0 || AAGUID || credential id length || id || COSE key.
std::vector<std::uint8_t> creation_authenticator_data(std::string_view rp_id, std::span<const std::uint8_t> credential_id,
                                                      std::span<const std::uint8_t> cose_key);

// The 37 bytes rpIdHash || flags 0x1D || counter (big-endian).
std::vector<std::uint8_t> assertion_authenticator_data(std::string_view rp_id, std::uint32_t counter);

// {"fmt":"none","attStmt":{},"authData":...} in CTAP2 canonical CBOR.
std::vector<std::uint8_t> none_attestation_object(std::span<const std::uint8_t> authenticator_data);

// {"type":...,"challenge":<base64url>,"origin":...,"crossOrigin":false}, compact, in that order.
std::string client_data_json(std::string_view type, std::span<const std::uint8_t> challenge, std::string_view origin);

// `text` as a JSON string literal, escaped as the JSON library escapes it. Invalid UTF-8 is
// replaced by U+FFFD, or with `strict` refused with the library's nlohmann::json::type_error.
std::string json_string_literal(std::string_view text, bool strict = false);

}  // namespace passkey
