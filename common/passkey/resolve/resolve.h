#pragma once

// Passkey assertion: the common run over one stored passkey and the three request flows that end
// in it (the AutoFill extension's, an Android web page's, an Android app's).

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/passkey/authenticator/client.h"
#include "common/passkey/error/passkey_error.h"
#include "common/passkey/origin/origin.h"
#include "common/passkey/records/records.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

// Request options from outside JSON. Text that does not read is read as plain JSON, its
// "challenge" normalised (byte objects to arrays) and read again. Failures are SerializationError
// "Error parsing request: <reason>"; for text that is not JSON at all the reason is the debug form
// of the inner error, SerializationError("Error parsing request: <reader's reason>").
std::expected<RequestOptions, PasskeyError> parse_request_options(std::string_view text);

// The assertion run: reads the stored passkey (its errors unchanged), then asserts through the
// client; a client failure is ResolveChallengeError "Error authenticating: <client error>".
asio::awaitable<std::expected<AssertionResult, PasskeyError>> resolve(RequestOptions options, Origin origin,
                                                                      Bytes stored_passkey,
                                                                      std::optional<Bytes> client_data_hash,
                                                                      std::shared_ptr<RelatedOriginsFetcher> fetcher);

// The AutoFill extension's flow: the service identifier is origin and relying-party identifier,
// the challenge is empty, the system's client-data hash is signed, PRF salts come already hashed.
asio::awaitable<std::expected<AuthenticateWithPasskeyIosResponse, PasskeyError>> resolve_ios_flow(
    AuthenticateWithPasskeyIosRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher);

// An Android web page's flow (request JSON first, then the origin); answers the response JSON.
asio::awaitable<std::expected<std::string, PasskeyError>> resolve_android_flow(
    AuthenticateWithPasskeyAndroidRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher);

// An Android app's flow (the app record first, then the request JSON); answers the response JSON.
asio::awaitable<std::expected<std::string, PasskeyError>> resolve_android_app_flow(
    AuthenticateWithPasskeyAndroidAppRequest request, std::shared_ptr<RelatedOriginsFetcher> fetcher);

// The assertion as response JSON: compact, bytes as base64url without padding, optional members
// left out. SerializationError "Error serializing response: ..." when it cannot be written.
std::expected<std::string, PasskeyError> write_assertion_response_json(const AssertionResult& result);

}  // namespace passkey
