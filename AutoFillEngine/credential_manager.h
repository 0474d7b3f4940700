#pragma once

// Keeps the system's credential-identity store in step with the vault: whether AutoFill is on
// for this provider, inserting and removing password, passkey and one-time-code identities,
// clearing the store, and asking the user to turn the provider on. No flow of the extension
// calls it; it is offered to whoever keeps the store up to date.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/authentication_services/credential_identity_store.h"
#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {

struct PasswordCredentialIdentity {
  std::string id;  // the record identifier (the item's combined identifier)
  std::string username;
  std::string url;
  std::int64_t lastUseTime = 0;  // the rank
  friend bool operator==(const PasswordCredentialIdentity&, const PasswordCredentialIdentity&) = default;
};

struct PasskeyCredentialIdentity {
  std::string id;
  std::string relyingPartyIdentifier;
  std::string userName;
  std::vector<std::uint8_t> userHandle;
  std::vector<std::uint8_t> credentialId;
  friend bool operator==(const PasskeyCredentialIdentity&, const PasskeyCredentialIdentity&) = default;
};

struct OneTimeCodeCredentialIdentity {
  std::string id;
  std::string username;  // the label
  std::string url;
  std::int64_t lastUseTime = 0;
  friend bool operator==(const OneTimeCodeCredentialIdentity&, const OneTimeCodeCredentialIdentity&) = default;
};

using CredentialIdentity = std::variant<PasswordCredentialIdentity, PasskeyCredentialIdentity, OneTimeCodeCredentialIdentity>;

class CredentialManagerProtocol {
 public:
  virtual ~CredentialManagerProtocol() = default;
  // Whether the store reports this provider enabled.
  virtual asio::awaitable<bool> isAutoFillEnabled() = 0;
  // Removes the identities (nothing when disabled or without incremental updates); the store's
  // failure is thrown.
  virtual asio::awaitable<void> remove(std::vector<CredentialIdentity> credentials) = 0;
  // Saves the identities, or replaces the whole content with them when the store takes no
  // incremental updates (nothing when disabled); the store's failure is thrown.
  virtual asio::awaitable<void> insert(std::vector<CredentialIdentity> credentials) = 0;
  // Empties the store (nothing when disabled); the store's failure is thrown.
  virtual asio::awaitable<void> removeAllCredentials() = 0;
  // Asks the user to turn the provider on; whether it is on.
  virtual asio::awaitable<bool> enableAutoFill() = 0;
};

class CredentialManager final : public CredentialManagerProtocol {
 public:
  // The error thrown for a store failure that comes without an error.
  static constexpr std::string_view kStoreErrorDomain = "ASCredentialIdentityStoreErrorDomain";

  // Logs under the bundle's identifier ("MurvaneKelto" without one), category "CredentialManager".
  explicit CredentialManager(std::shared_ptr<authentication_services::ASCredentialIdentityStore> store,
                             const foundation::Bundle& bundle = foundation::Bundle::main());

  asio::awaitable<bool> isAutoFillEnabled() override;
  asio::awaitable<void> remove(std::vector<CredentialIdentity> credentials) override;
  asio::awaitable<void> insert(std::vector<CredentialIdentity> credentials) override;
  asio::awaitable<void> removeAllCredentials() override;
  asio::awaitable<bool> enableAutoFill() override;

 private:
  std::shared_ptr<authentication_services::ASCredentialIdentityStore> store_;
  oslog::Logger logger_;
};

// The store's identities for `credentials`, in order; one-time codes only on macOS 15 or later.
authentication_services::ASCredentialIdentityStore::Identities storeIdentities(
    const std::vector<CredentialIdentity>& credentials);

}  // namespace AutoFillEngine
