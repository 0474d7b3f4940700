#pragma once

// Passkey creation: a registration through the system's client and authenticator, and the new
// passkey turned into its stored record.

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "common/base/secret_bytes.h"
#include "common/passkey/authenticator/client.h"
#include "common/passkey/error/passkey_error.h"
#include "common/passkey/murvanepasskey/records.h"
#include "common/passkey/origin/origin.h"
#include "common/passkey/records/records.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

struct GeneratedPasskey {
  CreatedCredential credential;
  std::string key_id;
  base::SecretBytes passkey;  // the stored record's bytes: they hold the private key
  std::string domain;
  std::string rp_name;
  std::string user_name;
  std::string user_display_name;
  Bytes user_id;
  Bytes credential_id;
  Bytes client_data_hash;  // SHA-256 of the client data JSON built here
  Bytes attestation_object;
  std::optional<std::string> rp_id;  // the options' identifier, not the effective one
  std::optional<Bytes> user_handle;
  std::optional<CreatePasskeyPrfOutput> prf;
};

// Creates a passkey for `origin`. `domain` is passed through to the result; `client_data_hash`,
// when given and not empty, is what the authenticator signs instead of the hash of the built
// client data. Failures: GenerationError "failed to generate passkey: <client error>",
// "Passkey not stored into store", "generated passkey with kty .. and alg .. cannot be stored",
// or the stored-record writer's SerializationError.
asio::awaitable<std::expected<GeneratedPasskey, PasskeyError>> generate(
    Origin origin, CreationOptions options, std::string domain, std::optional<Bytes> client_data_hash,
    std::shared_ptr<RelatedOriginsFetcher> fetcher);

// The storability check: the record's key, read back the way an assertion reads it, must equal
// the new key member by member.
std::expected<void, PasskeyError> check_storable(const cose::CoseKey& key, const murvanepasskey::MurvanePassKey& record);

}  // namespace passkey
