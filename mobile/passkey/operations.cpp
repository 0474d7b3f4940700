/*
 * Creates passkeys for iOS, web and app requests and writes the registration response as JSON. The
 * three coroutines follow one path: establish the origin, obtain the creation options, await
 * passkey::generate and move its result into an answer record. The first failure ends the path and
 * is returned as it came. The web and app paths share the JSON step, while the iOS path hands back
 * the raw values. creation_data stops after reading the request and picks out the names.
 */
#include "mobile/passkey/operations.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "common/encoding/base64.h"
#include "common/passkey/generate/generate.h"
#include "common/passkey/murvanepasskey/labels.h"
#include "common/passkey/request/create_request.h"
#include "common/passkey/request/uri.h"

namespace mobile {
namespace {

using Json = nlohmann::ordered_json;

std::string b64(std::span<const std::uint8_t> bytes) { return encoding::base64url_encode(bytes); }

// The JSON is written first, so a serialization error returns before any field has been moved out
// of `generated`.
std::expected<passkey::CreatePasskeyResponse, PasskeyError> creation_response(passkey::GeneratedPasskey generated) {
  auto json = write_registration_response_json(generated.credential);
  if (!json) return std::unexpected(std::move(json.error()));
  passkey::CreatePasskeyResponse out;
  out.response = std::move(*json);
  out.key_id = std::move(generated.key_id);
  // Built from an iterator range, so these bytes are copied, unlike the fields moved around it.
  out.passkey = passkey::Bytes(generated.passkey.begin(), generated.passkey.end());
  out.domain = std::move(generated.domain);
  out.rp_id = std::move(generated.rp_id);
  out.rp_name = std::move(generated.rp_name);
  out.user_name = std::move(generated.user_name);
  out.user_display_name = std::move(generated.user_display_name);
  out.user_id = std::move(generated.user_id);
  out.credential_id = std::move(generated.credential_id);
  out.user_handle = std::move(generated.user_handle);
  return out;
}

}  // namespace

std::string creation_domain(const url::Url& url, const std::string& fallback) {
  if (url.host_kind() == url::HostKind::Domain) return std::string(url.hostname());
  return fallback;
}

bool is_registered_cose_algorithm(std::int64_t number) {
  return passkey::murvanepasskey::algorithm_table().by_number(number).has_value();
}

passkey::CreationOptions ios_creation_options(const passkey::CreatePasskeyIosRequest& request) {
  passkey::CreationOptions options;
  options.rp = passkey::RelyingPartyEntity{request.service_identifier, request.rp_id};
  options.user = passkey::UserEntity{request.user_handle, request.user_name, request.user_name};
  for (const std::int64_t alg : request.supported_algorithms) {
    // Unregistered numbers are dropped without an error and the order of the rest is kept: {-7,
    // 1234, -8} leaves {-7, -8}, and {1234} leaves an empty list.
    if (is_registered_cose_algorithm(alg)) options.pub_key_cred_params.push_back({"public-key", alg});
  }
  // A PRF input without salts still produces an extension input, with `eval` empty; only an absent
  // one leaves `extensions` unset. The salts go into prf_already_hashed, and the plain `prf`
  // member stays unset.
  if (request.prf) {
    passkey::PrfInputs hashed;
    if (request.prf->eval) hashed.eval = passkey::PrfValues{request.prf->eval->first, request.prf->eval->second};
    passkey::ExtensionInputs extensions;
    extensions.prf_already_hashed = std::move(hashed);
    options.extensions = std::move(extensions);
  }
  return options;
}

// The arguments are taken by value so that the coroutine owns them across the co_await, when the
// caller's own may be gone.
asio::awaitable<std::expected<passkey::CreatePasskeyIosResponse, PasskeyError>> ios_creation(
    passkey::CreatePasskeyIosRequest request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher) {
  auto url = passkey::parse_uri(request.service_identifier);
  if (!url) co_return std::unexpected(std::move(url.error()));
  passkey::CreationOptions options = ios_creation_options(request);
  // Must come before the next statement, which moves the URL into the origin.
  std::string domain = creation_domain(*url, request.rp_id);

  auto run = passkey::generate(passkey::WebOrigin{std::move(*url)}, std::move(options), std::move(domain),
                               request.client_data_hash, std::move(fetcher));
  // An asio::awaitable is move-only, so the named one has to be moved into the co_await.
  auto generated = co_await std::move(run);
  if (!generated) co_return std::unexpected(std::move(generated.error()));

  passkey::CreatePasskeyIosResponse out;
  out.key_id = std::move(generated->key_id);
  out.passkey = passkey::Bytes(generated->passkey.begin(), generated->passkey.end());
  out.domain = std::move(generated->domain);
  out.rp_id = std::move(generated->rp_id);
  out.rp_name = std::move(generated->rp_name);
  out.user_name = std::move(generated->user_name);
  out.user_display_name = std::move(generated->user_display_name);
  out.user_id = std::move(generated->user_id);
  out.credential_id = std::move(generated->credential_id);
  // This is the hash that generation reports, which can differ from the one in the request.
  out.client_data_hash = std::move(generated->client_data_hash);
  out.user_handle = std::move(generated->user_handle);
  out.attestation_object = std::move(generated->attestation_object);
  out.prf = std::move(generated->prf);
  co_return out;
}

asio::awaitable<std::expected<passkey::CreatePasskeyResponse, PasskeyError>> web_creation(
    std::string url_text, std::string request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher) {
  auto url = passkey::parse_uri(url_text);
  if (!url) co_return std::unexpected(std::move(url.error()));
  // The page's address goes along because the reading of a request can depend on its site; the app
  // path passes its rp_id in the same place.
  auto options = passkey::fix_create_request(request, url_text);
  if (!options) co_return std::unexpected(std::move(options.error()));
  // With a host that is no domain name, the request's rp.name is reported. The value is taken now
  // because both the URL and the options are moved from in the next statement.
  std::string domain = creation_domain(*url, options->rp.name);

  auto run = passkey::generate(passkey::WebOrigin{std::move(*url)}, std::move(*options), std::move(domain), std::nullopt,
                               std::move(fetcher));
  auto generated = co_await std::move(run);
  if (!generated) co_return std::unexpected(std::move(generated.error()));
  co_return creation_response(std::move(*generated));
}

// app.rp_id serves both as the site for reading the request and as the reported domain, even when
// the request names another relying party or none. The app is checked first, so a refused app
// returns before its request is read.
asio::awaitable<std::expected<passkey::CreatePasskeyResponse, PasskeyError>> app_creation(
    passkey::AndroidAppOrigin app, std::string request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher) {
  auto origin = passkey::check_asset_links(app);
  if (!origin) co_return std::unexpected(std::move(origin.error()));
  auto options = passkey::fix_create_request(request, app.rp_id);
  if (!options) co_return std::unexpected(std::move(options.error()));

  auto run = passkey::generate(std::move(*origin), std::move(*options), app.rp_id, std::nullopt, std::move(fetcher));
  auto generated = co_await std::move(run);
  if (!generated) co_return std::unexpected(std::move(generated.error()));
  co_return creation_response(std::move(*generated));
}

// Passes no site, as there is only the request text to go by. Nothing is awaited or generated, so
// it can be called while another operation is in progress.
std::expected<passkey::CreatePasskeyData, PasskeyError> creation_data(std::string_view request) {
  auto options = passkey::fix_create_request(request, std::nullopt);
  if (!options) return std::unexpected(std::move(options.error()));
  return passkey::CreatePasskeyData{std::move(options->rp.id), std::move(options->rp.name), std::move(options->user.name),
                                    std::move(options->user.display_name)};
}

std::expected<std::string, PasskeyError> write_registration_response_json(const passkey::CreatedCredential& credential) {
  // ordered_json writes members in the order they are inserted, so the order of these statements
  // is the order in the text. Reordering them changes the output.
  Json response = Json::object();
  // The client data is held as characters; the cast views them as bytes without a copy.
  response["clientDataJSON"] = encoding::base64url_encode(std::span(
      reinterpret_cast<const std::uint8_t*>(credential.client_data_json.data()), credential.client_data_json.size()));
  response["authenticatorData"] = b64(credential.authenticator_data);
  if (credential.public_key) response["publicKey"] = b64(*credential.public_key);
  response["publicKeyAlgorithm"] = credential.public_key_algorithm;
  response["attestationObject"] = b64(credential.attestation_object);
  if (!credential.transports.empty()) response["transports"] = credential.transports;

  Json out = Json::object();
  out["id"] = credential.id;
  // Only raw_id is encoded here, while `id` is written as it stands. The two agree only if whoever
  // filled the credential gave `id` the same base64url text.
  out["rawId"] = b64(credential.raw_id);
  out["type"] = "public-key";
  out["response"] = std::move(response);
  if (credential.authenticator_attachment) out["authenticatorAttachment"] = *credential.authenticator_attachment;

  // Written even when it stays empty, as {}. A present cred_props without `rk` likewise gives
  // "credProps":{}, which differs from leaving the member out.
  Json extensions = Json::object();
  if (const auto& props = credential.extensions.cred_props) {
    Json cred_props = Json::object();
    if (props->rk) cred_props["rk"] = *props->rk;
    extensions["credProps"] = std::move(cred_props);
  }
  if (const auto& prf = credential.extensions.prf) {
    Json prf_json = Json::object();
    if (prf->enabled) prf_json["enabled"] = *prf->enabled;
    if (prf->results) {
      Json results = Json::object();
      results["first"] = b64(prf->results->first);
      if (prf->results->second) results["second"] = b64(*prf->results->second);
      prf_json["results"] = std::move(results);
    }
    extensions["prf"] = std::move(prf_json);
  }
  out["clientExtensionResults"] = std::move(extensions);
  // dump throws on a string that is not valid UTF-8. The base64url values cannot cause that, but
  // the id, the transports and the attachment are written as given. The catch turns the exception
  // into the error result callers expect.
  try {
    return out.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(PasskeyError::serialization_error(std::string("Error serializing credential: ") + e.what()));
  }
}

}  // namespace mobile
