/*
 * Runs one registration with a fresh client and packs the outcome into a GeneratedPasskey. The new
 * passkey is taken from the client's store, converted to a record, checked for a lossless round
 * trip and serialized; only then is the result filled from the credential. Each failure checked on
 * the way ends the coroutine with a PasskeyError and no partial result.
 */
#include "common/passkey/generate/generate.h"

#include <utility>

#include "common/crypto/digest.h"
#include "common/passkey/authenticator/stored_record.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"

namespace passkey {

std::expected<void, PasskeyError> check_storable(const cose::CoseKey& key, const murvanepasskey::MurvanePassKey& record) {
  // The defaulted equality covers the order and repeats of params as well, so a key that comes
  // back merely reordered is refused.
  if (murvanepasskey::key_to_cose(record.key) == key) return {};
  return std::unexpected(PasskeyError::generation_error("generated passkey with kty " + key_type_debug(key.key_type) +
                                                        " and alg " + algorithm_debug(key.algorithm) + " cannot be stored"));
}

asio::awaitable<std::expected<GeneratedPasskey, PasskeyError>> generate(
    Origin origin, CreationOptions options, std::string domain, std::optional<Bytes> client_data_hash,
    std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  GeneratedPasskey out;
  // Copied now because options is moved into the registration below.
  out.rp_id = options.rp.id;
  out.rp_name = options.rp.name;
  out.user_id = options.user.id;
  out.user_name = options.user.name;
  out.user_display_name = options.user.display_name;
  out.domain = std::move(domain);

  Client client = build_client(std::nullopt, std::move(fetcher));
  auto registration = client.register_credential(std::move(origin), std::move(options), std::move(client_data_hash));
  auto credential = co_await std::move(registration);
  if (!credential) {
    co_return std::unexpected(PasskeyError::generation_error("failed to generate passkey: " + credential.error().debug()));
  }

  std::optional<Passkey> passkey = client.authenticator().store().take();
  if (!passkey) co_return std::unexpected(PasskeyError::generation_error("Passkey not stored into store"));

  const murvanepasskey::MurvanePassKey record = stored_record_from_passkey(*passkey);
  // Checked before serializing, so a key that would come back different is not handed out.
  if (auto storable = check_storable(passkey->key, record); !storable) co_return std::unexpected(storable.error());
  auto stored = murvanepasskey::serialize_stored_passkey(record);
  if (!stored) co_return std::unexpected(stored.error());

  // Hashes the JSON the client built, even when the caller supplied client_data_hash.
  const auto hash = crypto::sha256(credential->client_data_json);
  out.key_id = credential->id;
  out.passkey = std::move(*stored);
  out.credential_id = record.credential_id;
  out.client_data_hash = Bytes(hash.begin(), hash.end());
  out.attestation_object = credential->attestation_object;
  out.user_handle = record.user_handle;
  if (const auto& prf = credential->extensions.prf) {
    CreatePasskeyPrfOutput output;
    output.supported = prf->enabled.value_or(false);
    if (prf->results) {
      output.first = prf->results->first;
      output.second = prf->results->second;
    }
    out.prf = std::move(output);
  }
  // Moved last, since the lines above still read from credential.
  out.credential = std::move(*credential);
  co_return out;
}

}  // namespace passkey
