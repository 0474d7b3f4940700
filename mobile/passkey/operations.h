#pragma once

// The work of the passkey manager's operations: each turns its argument records into the inputs
// of creation or assertion and their result into the answer record. Driven by PasskeyManager.

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>

#include "common/passkey/authenticator/client.h"
#include "common/passkey/error/passkey_error.h"
#include "common/passkey/origin/related_origins.h"
#include "common/passkey/records/records.h"
#include "common/passkey/webauthn/options.h"
#include "common/url/url.h"

namespace mobile {

using passkey::PasskeyError;

// The creation options of an AutoFill registration: the service identifier as relying-party
// identifier, `rp_id` as its name, the user name as name and display name, an empty challenge,
// the registered COSE algorithms of `supported_algorithms`, the PRF salts as already hashed.
passkey::CreationOptions ios_creation_options(const passkey::CreatePasskeyIosRequest& request);

// The domain a creation reports: the URL's host when it is a domain name, else `fallback`.
std::string creation_domain(const url::Url& url, const std::string& fallback);

// True for a number of the COSE algorithm registry as the stored format lists it (0 included).
bool is_registered_cose_algorithm(std::int64_t number);

asio::awaitable<std::expected<passkey::CreatePasskeyIosResponse, PasskeyError>> ios_creation(
    passkey::CreatePasskeyIosRequest request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher);

asio::awaitable<std::expected<passkey::CreatePasskeyResponse, PasskeyError>> web_creation(
    std::string url, std::string request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher);

asio::awaitable<std::expected<passkey::CreatePasskeyResponse, PasskeyError>> app_creation(
    passkey::AndroidAppOrigin app, std::string request, std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher);

std::expected<passkey::CreatePasskeyData, PasskeyError> creation_data(std::string_view request);

// The registration response JSON: compact, members in the order WebAuthn's toJSON gives them,
// bytes as base64url without padding, optional members left out.
std::expected<std::string, PasskeyError> write_registration_response_json(const passkey::CreatedCredential& credential);

}  // namespace mobile
