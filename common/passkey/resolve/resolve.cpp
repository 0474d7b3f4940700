/*
 * Answers a passkey sign-in request with an assertion made from a stored passkey. Each platform
 * flow first turns its request into options and an origin, then hands them to resolve(), which
 * decodes the stored record, builds a client around it and awaits the assertion. The iOS flow
 * fills the options from plain fields and returns a struct, while the two Android flows parse
 * request JSON and answer with response JSON. Failures travel as PasskeyError values, and the
 * first one ends the flow.
 */
#include "common/passkey/resolve/resolve.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "common/base/error.h"
#include "common/encoding/base64.h"
#include "common/passkey/authenticator/authenticator_data.h"
#include "common/passkey/authenticator/stored_record.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/passkey/request/fixers.h"
#include "common/passkey/request/uri.h"
#include "common/passkey/webauthn/options_json.h"

namespace passkey {
namespace {

PasskeyError parsing_error(const std::string& reason) {
  return PasskeyError::serialization_error("Error parsing request: " + reason);
}

std::string b64(std::span<const std::uint8_t> bytes) { return encoding::base64url_encode(bytes); }

}  // namespace

// Tries the strict reader first and uses the tolerant path only when that fails. There only
// "challenge" is normalised, for example {"0":1,"1":255} to [1,255]; byte objects elsewhere stay
// as they are. The strict reader then has the last word, and its second error is the one reported.
std::expected<RequestOptions, PasskeyError> parse_request_options(std::string_view text) {
  auto strict = read_request_options_json(text);
  if (strict) return std::move(*strict);

  auto value = read_generic_json(text);
  if (!value) {
    const PasskeyError inner = parsing_error(value.error());
    return std::unexpected(parsing_error(base::case_message(kind_name(inner.kind), inner.text)));
  }
  // Starts as the original text, so a root that is no object, an absent challenge or a failed
  // write still reaches the second strict read and gets its error from there.
  std::string rewritten(text);
  // contains() has to come first: operator[] on a mutable object inserts a null member for an
  // absent key, which would turn a missing challenge into a null one.
  if (value->is_object() && value->contains("challenge")) {
    (*value)["challenge"] = normalize_byte_objects((*value)["challenge"]);
    auto written = write_compact_json(*value);
    if (written) rewritten = std::move(*written);
  }
  auto again = read_request_options_json(rewritten);
  if (!again) return std::unexpected(parsing_error(again.error()));
  return std::move(*again);
}

// Parameters are taken by value so that the coroutine frame owns them; references could dangle
// while it is suspended.
asio::awaitable<std::expected<AssertionResult, PasskeyError>> resolve(RequestOptions options, Origin origin,
                                                                      Bytes stored_passkey,
                                                                      std::optional<Bytes> client_data_hash,
                                                                      std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  auto record = murvanepasskey::deserialize_stored_passkey(stored_passkey);
  if (!record) co_return std::unexpected(std::move(record.error()));

  // The client is a local of this coroutine, so it stays alive in the frame until the awaited
  // assertion has finished.
  Client client = build_client(passkey_from_stored_record(std::move(*record)), std::move(fetcher));
  auto assertion = client.authenticate(std::move(origin), std::move(options), std::move(client_data_hash));
  auto result = co_await std::move(assertion);
  if (!result) {
    // Authentication failures are folded into one error kind with the cause kept as text, whereas
    // a record that cannot be decoded returns its own error unchanged.
    co_return std::unexpected(PasskeyError::resolve_challenge_error("Error authenticating: " + result.error().debug()));
  }
  co_return std::move(*result);
}

asio::awaitable<std::expected<AuthenticateWithPasskeyIosResponse, PasskeyError>> resolve_ios_flow(
    AuthenticateWithPasskeyIosRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  auto url = parse_uri(request.service_identifier);
  if (!url) co_return std::unexpected(std::move(url.error()));

  RequestOptions options;
  // Copied, not moved, because the same text is returned as relying_party below. No challenge is
  // set in these options; the request supplies a client data hash, which is passed on beside them.
  options.rp_id = request.service_identifier;
  if (request.prf) {
    ExtensionInputs extensions;
    extensions.prf_already_hashed = PrfInputs{PrfValues{request.prf->first, request.prf->second}, std::nullopt};
    options.extensions = std::move(extensions);
  }

  // The passkey is moved, but the client data hash is copied: the response has to return it after
  // the assertion is done.
  auto run = resolve(std::move(options), WebOrigin{std::move(*url)}, std::move(request.passkey), request.client_data_hash,
                     std::move(fetcher));
  auto result = co_await std::move(run);
  if (!result) co_return std::unexpected(std::move(result.error()));

  AuthenticateWithPasskeyIosResponse out;
  // An absent user handle becomes empty bytes, so the receiver cannot tell the two apart. The JSON
  // writer leaves the member out instead.
  out.user_handle = result->user_handle.value_or(Bytes{});
  out.relying_party = std::move(request.service_identifier);
  out.signature = std::move(result->signature);
  out.client_data_hash = std::move(request.client_data_hash);
  out.authenticator_data = std::move(result->authenticator_data);
  out.credential_id = std::move(result->raw_id);
  // Both levels are optional, so PRF output stays unset in the answer unless actual results came
  // back, even if the request asked for them.
  if (result->extensions.prf && result->extensions.prf->results) {
    const PrfOutput& prf = *result->extensions.prf->results;
    out.prf = AuthenticatePasskeyPrfIosValues{prf.first, prf.second};
  }
  co_return out;
}

asio::awaitable<std::expected<std::string, PasskeyError>> resolve_android_flow(
    AuthenticateWithPasskeyAndroidRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  // The request is read before the origin, so when both are bad the caller sees the request's
  // error.
  auto options = parse_request_options(request.request);
  if (!options) co_return std::unexpected(std::move(options.error()));
  auto url = parse_uri(request.origin);
  if (!url) co_return std::unexpected(std::move(url.error()));

  auto run = resolve(std::move(*options), WebOrigin{std::move(*url)}, std::move(request.passkey),
                     std::move(request.client_data_hash), std::move(fetcher));
  auto result = co_await std::move(run);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return write_assertion_response_json(*result);
}

asio::awaitable<std::expected<std::string, PasskeyError>> resolve_android_app_flow(
    AuthenticateWithPasskeyAndroidAppRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  // The value returned here becomes the origin given to resolve(), so a failure ends the flow
  // before the request is even parsed.
  auto app = check_asset_links(request.app);
  if (!app) co_return std::unexpected(std::move(app.error()));
  auto options = parse_request_options(request.request);
  if (!options) co_return std::unexpected(std::move(options.error()));

  // Unlike the other two flows, this one passes no client data hash.
  auto run = resolve(std::move(*options), std::move(*app), std::move(request.passkey), std::nullopt, std::move(fetcher));
  auto result = co_await std::move(run);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return write_assertion_response_json(*result);
}

std::expected<std::string, PasskeyError> write_assertion_response_json(const AssertionResult& result) {
  // Written as text: apart from the identifier and the attachment, which are escaped as the
  // JSON writer escapes them, every value is base64url text or a fixed word, which JSON never
  // escapes. (Built
  // as a JSON document and dumped, this answer cost more than the signature it carries.)
  const auto quoted_b64 = [](std::string& out, std::span<const std::uint8_t> bytes) {
    out += '"';
    out += b64(bytes);
    out += '"';
  };
  try {
    std::string out;
    // Only a size hint: base64 turns 3 bytes into 4 characters, so doubling leaves room (30 bytes
    // need 40 characters, 60 are counted). Parts outside the sum can still make the string grow.
    out.reserve(160 + 2 * (result.client_data_json.size() + result.authenticator_data.size() + result.signature.size()));
    out += "{\"id\":";
    out += json_string_literal(result.id, /*strict=*/true);
    out += ",\"rawId\":";
    quoted_b64(out, result.raw_id);
    out += ",\"type\":\"public-key\",\"response\":{\"clientDataJSON\":";
    // The client data is held as text, so its characters are viewed as bytes and encoded exactly
    // as they stand, without being parsed or reformatted.
    quoted_b64(out, std::span(reinterpret_cast<const std::uint8_t*>(result.client_data_json.data()),
                              result.client_data_json.size()));
    out += ",\"authenticatorData\":";
    quoted_b64(out, result.authenticator_data);
    out += ",\"signature\":";
    quoted_b64(out, result.signature);
    if (result.user_handle) {
      out += ",\"userHandle\":";
      quoted_b64(out, *result.user_handle);
    }
    out += '}';
    if (result.authenticator_attachment) {
      out += ",\"authenticatorAttachment\":";
      out += json_string_literal(*result.authenticator_attachment, /*strict=*/true);
    }
    // Written even without PRF results, as an empty object. With them, the first pair of braces
    // below closes "results" and "prf", and the last pair closes this object and the root.
    out += ",\"clientExtensionResults\":{";
    if (result.extensions.prf && result.extensions.prf->results) {
      const PrfOutput& prf = *result.extensions.prf->results;
      out += "\"prf\":{\"results\":{\"first\":";
      quoted_b64(out, prf.first);
      if (prf.second) {
        out += ",\"second\":";
        quoted_b64(out, *prf.second);
      }
      out += "}}";
    }
    out += "}}";
    return out;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(PasskeyError::serialization_error(std::string("Error serializing response: ") + e.what()));
  }
}

}  // namespace passkey
