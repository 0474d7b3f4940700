/*
 * Carries out the client side of a registration and of an assertion on top of the one-slot
 * authenticator. Both follow the same path: settle the relying-party identifier, build the client
 * data JSON, turn the PRF extension into authenticator input, call the authenticator, then move
 * its answer into the caller's result. A failed step ends the coroutine with a ClientError, and
 * the checks come before the authenticator call so that a rejected request creates or signs
 * nothing.
 */
#include "common/passkey/authenticator/client.h"

#include <utility>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"
#include "common/passkey/authenticator/authenticator_data.h"
#include "common/passkey/prf/prf.h"

namespace passkey {
namespace {

// An empty supplied hash counts as none. A supplied one is passed on as it is, and the result
// still carries the JSON built here, so the signature then covers the caller's hash and not that
// JSON.
Bytes hash_for_authenticator(const std::optional<Bytes>& supplied, const std::string& client_data_json) {
  if (supplied && !supplied->empty()) return *supplied;
  const auto hash = crypto::sha256(client_data_json);
  return Bytes(hash.begin(), hash.end());
}

// User verification is asked for unless the relying party discourages it.
bool wants_user_verification(const std::string& requirement) { return requirement != "discouraged"; }

bool wants_resident_key(const std::optional<AuthenticatorSelection>& selection) {
  if (!selection) return false;
  if (selection->resident_key) {
    // "preferred" becomes a resident key because this authenticator supports them; an unknown
    // value is ignored as WebAuthn says, falling back to requireResidentKey.
    if (*selection->resident_key == "required" || *selection->resident_key == "preferred") return true;
    // An explicit "discouraged" wins even when requireResidentKey is true.
    if (*selection->resident_key == "discouraged") return false;
  }
  return selection->require_resident_key;
}

}  // namespace

Client::Client(std::optional<Passkey> stored, std::shared_ptr<RelatedOriginsFetcher> fetcher, bool)
    : authenticator_(std::move(stored)), fetcher_(std::move(fetcher)) {}

Client build_client(std::optional<Passkey> stored, std::shared_ptr<RelatedOriginsFetcher> fetcher,
                    bool allow_insecure_localhost) {
  return Client(std::move(stored), std::move(fetcher), allow_insecure_localhost);
}

// The arguments are taken by value because the coroutine can suspend at the relying-party check
// and must still own them afterwards. It also uses members after resuming, so the Client has to
// outlive it.
asio::awaitable<std::expected<CreatedCredential, ClientError>> Client::register_credential(
    Origin origin, CreationOptions options, std::optional<Bytes> client_data_hash) {
  const AuthenticatorInfo info = authenticator_.info();

  std::vector<CredentialParameters> parameters;
  if (options.pub_key_cred_params.empty()) {
    // Defaults apply only when the caller's list is empty. A list whose entries are all of other
    // types leaves `parameters` empty, and the authenticator then refuses it as unsupported.
    parameters = {{"public-key", -7}, {"public-key", -257}};
  } else {
    for (const auto& p : options.pub_key_cred_params) {
      if (p.type == "public-key") parameters.push_back(p);  // other credential types are skipped
    }
  }

  auto check = verify_rp_id(origin, options.rp.id, fetcher_);
  // Yields the effective identifier, which is used from here on in place of options.rp.id. An asio
  // awaitable can be awaited only as an rvalue, hence the move.
  auto rp_id = co_await std::move(check);
  if (!rp_id) co_return std::unexpected(rp_id.error());

  std::string client_data = client_data_json("webauthn.create", options.challenge, client_data_origin(origin));
  // Two layers: an error ends the registration, while a success may hold an empty optional,
  // meaning there is no PRF input to pass on.
  auto prf = registration_prf_request(options.extensions, info.extensions);
  if (!prf) co_return std::unexpected(prf.error());

  const auto& selection = options.authenticator_selection;
  MakeCredentialRequest request;
  // Must run before `client_data` is moved into the result below.
  request.client_data_hash = hash_for_authenticator(client_data_hash, client_data);
  request.rp = RelyingPartyEntity{*rp_id, options.rp.name};
  request.user = options.user;
  request.parameters = std::move(parameters);
  request.exclude_credentials = options.exclude_credentials;
  request.resident_key = wants_resident_key(selection);
  // Without a selection, user verification is requested.
  request.user_verification = !selection || wants_user_verification(selection->user_verification);
  request.prf = *prf;

  auto made = authenticator_.make_credential(request);
  if (!made) co_return std::unexpected(ClientError::from_status(made.error()));
  // 1023 bytes is the WebAuthn limit; the authenticator's own 16-byte identifiers are far below
  // it.
  if (made->credential_id.size() > kMaxCredentialIdSize) {
    co_return std::unexpected(client_error(ClientError::Kind::CredentialIdTooLong));
  }

  CreatedCredential out;
  // The text form is encoded first, because the next line moves the bytes away.
  out.id = encoding::base64url_encode(made->credential_id);
  out.raw_id = std::move(made->credential_id);
  out.client_data_json = std::move(client_data);
  out.authenticator_data = std::move(made->authenticator_data);
  out.public_key = std::move(made->public_key_info);
  out.public_key_algorithm = made->algorithm;
  out.attestation_object = std::move(made->attestation_object);
  out.transports = {kTransportInternal, kTransportHybrid};
  out.authenticator_attachment = kAttachmentPlatform;
  // Reported only when the caller asked for credProps with true; absent and false both leave it
  // out.
  if (options.extensions && options.extensions->cred_props.value_or(false)) {
    out.extensions.cred_props = CredPropsOutput{CredentialStore::kEveryCredentialDiscoverable};
  }
  // Without salts the output still says whether PRF is enabled, but carries no results.
  if (*prf) out.extensions.prf = PrfExtensionOutput{made->prf_enabled, std::move(made->prf_results)};
  co_return out;
}

// Takes its arguments by value for the same reason as register_credential.
asio::awaitable<std::expected<AssertionResult, ClientError>> Client::authenticate(Origin origin, RequestOptions options,
                                                                                  std::optional<Bytes> client_data_hash) {
  const AuthenticatorInfo info = authenticator_.info();

  auto check = verify_rp_id(origin, options.rp_id, fetcher_);
  auto rp_id = co_await std::move(check);
  if (!rp_id) co_return std::unexpected(rp_id.error());

  std::string client_data = client_data_json("webauthn.get", options.challenge, client_data_origin(origin));
  // Reads the allow list, so it has to come before the list is moved into the request.
  auto prf = assertion_prf_request(options.extensions, options.allow_credentials, info.extensions);
  if (!prf) co_return std::unexpected(prf.error());

  GetAssertionRequest request;
  request.rp_id = std::move(*rp_id);
  request.client_data_hash = hash_for_authenticator(client_data_hash, client_data);
  request.allow_credentials = std::move(options.allow_credentials);
  request.user_verification = wants_user_verification(options.user_verification);
  request.prf = std::move(*prf);

  auto asserted = authenticator_.get_assertion(request);
  if (!asserted) co_return std::unexpected(ClientError::from_status(asserted.error()));

  AssertionResult out;
  out.id = encoding::base64url_encode(asserted->credential_id);
  out.raw_id = std::move(asserted->credential_id);
  out.client_data_json = std::move(client_data);
  out.authenticator_data = std::move(asserted->authenticator_data);
  out.signature = std::move(asserted->signature);
  out.user_handle = std::move(asserted->user_handle);
  out.authenticator_attachment = kAttachmentPlatform;
  // `enabled` is left unset because it describes a registration; without results, no PRF output is
  // reported.
  if (asserted->prf_results) out.extensions.prf = PrfExtensionOutput{std::nullopt, std::move(asserted->prf_results)};
  co_return out;
}

}  // namespace passkey
