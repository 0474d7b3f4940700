#pragma once

// The system's WebAuthn client over its one-slot authenticator: the client steps of a
// registration and of an assertion (relying-party check, client data, PRF inputs, the options the
// authenticator is given) and the credentials they return.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/passkey/authenticator/authenticator.h"
#include "common/passkey/origin/origin.h"
#include "common/passkey/origin/related_origins.h"
#include "common/passkey/webauthn/client_error.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

inline constexpr std::size_t kMaxCredentialIdSize = 1023;

struct CredPropsOutput {
  std::optional<bool> rk;
  friend bool operator==(const CredPropsOutput&, const CredPropsOutput&) = default;
};

struct PrfExtensionOutput {
  std::optional<bool> enabled;
  std::optional<PrfOutput> results;
  friend bool operator==(const PrfExtensionOutput&, const PrfExtensionOutput&) = default;
};

struct ClientExtensionOutputs {
  std::optional<CredPropsOutput> cred_props;
  std::optional<PrfExtensionOutput> prf;
  friend bool operator==(const ClientExtensionOutputs&, const ClientExtensionOutputs&) = default;
};

// What a registration returns to the caller.
struct CreatedCredential {
  std::string id;  // base64url of raw_id, no padding
  Bytes raw_id;
  std::string client_data_json;
  Bytes authenticator_data;
  std::optional<Bytes> public_key;  // SubjectPublicKeyInfo DER
  std::int64_t public_key_algorithm = 0;
  Bytes attestation_object;
  std::vector<std::string> transports;
  std::optional<std::string> authenticator_attachment;
  ClientExtensionOutputs extensions;
};

// What an assertion returns to the caller.
struct AssertionResult {
  std::string id;
  Bytes raw_id;
  std::string client_data_json;
  Bytes authenticator_data;
  Bytes signature;
  std::optional<Bytes> user_handle;
  std::optional<std::string> authenticator_attachment;
  ClientExtensionOutputs extensions;
};

class Client {
 public:
  Client(std::optional<Passkey> stored, std::shared_ptr<RelatedOriginsFetcher> fetcher, bool allow_insecure_localhost);

  // The WebAuthn registration steps for `origin`. The authenticator receives `client_data_hash`
  // when one is given and not empty, otherwise SHA-256 of the client data JSON.
  asio::awaitable<std::expected<CreatedCredential, ClientError>> register_credential(
      Origin origin, CreationOptions options, std::optional<Bytes> client_data_hash);

  // The WebAuthn assertion steps for `origin`, with the same client-data-hash rule.
  asio::awaitable<std::expected<AssertionResult, ClientError>> authenticate(Origin origin, RequestOptions options,
                                                                            std::optional<Bytes> client_data_hash);

  Authenticator& authenticator() { return authenticator_; }

 private:
  Authenticator authenticator_;
  std::shared_ptr<RelatedOriginsFetcher> fetcher_;
};

// A client over an authenticator whose slot holds `stored` (none for a creation), whose
// relying-party check uses `fetcher` for related origins. Every run of this system passes the
// insecure-localhost allowance off; the check refuses "localhost" in any case.
Client build_client(std::optional<Passkey> stored, std::shared_ptr<RelatedOriginsFetcher> fetcher,
                    bool allow_insecure_localhost = false);

inline constexpr const char* kTransportInternal = "internal";
inline constexpr const char* kTransportHybrid = "hybrid";
inline constexpr const char* kAttachmentPlatform = "platform";

}  // namespace passkey
