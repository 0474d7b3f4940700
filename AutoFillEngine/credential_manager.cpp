#include "AutoFillEngine/credential_manager.h"

#include "platform/authentication_services/os_version.h"
#include "platform/dispatch/continuation.h"
#include "platform/foundation/bundle_identifier.h"

namespace AutoFillEngine {
namespace {

namespace AS = authentication_services;
using Store = AS::ASCredentialIdentityStore;

asio::awaitable<AS::ASCredentialIdentityStoreState> stateOf(std::shared_ptr<Store> store) {
  co_return co_await dispatch::withContinuation<AS::ASCredentialIdentityStoreState>(
      [&](dispatch::Continuation<AS::ASCredentialIdentityStoreState> c) {
        store->getCredentialIdentityStoreState([c](AS::ASCredentialIdentityStoreState state) mutable { c.resume(state); });
      });
}

// Runs one store operation and waits for its completion; a failure is thrown.
template <class Operation>
asio::awaitable<void> storeOperation(Operation operation) {
  co_await dispatch::withContinuation<void>([&](dispatch::Continuation<void> c) {
    operation([c](bool success, std::optional<foundation::NSError> error) mutable {
      if (success) {
        c.resume();
      } else {
        c.resumeThrowing(error.value_or(foundation::NSError(std::string(CredentialManager::kStoreErrorDomain), 0)));
      }
    });
  });
}

}  // namespace

Store::Identities storeIdentities(const std::vector<CredentialIdentity>& credentials) {
  Store::Identities identities;
  for (const auto& credential : credentials) {
    if (const auto* password = std::get_if<PasswordCredentialIdentity>(&credential)) {
      auto identity = std::make_shared<AS::ASPasswordCredentialIdentity>(
          AS::ASCredentialServiceIdentifier{password->url, AS::ASCredentialServiceIdentifier::IdentifierType::URL},
          password->username, password->id);
      identity->setRank(password->lastUseTime);
      identities.push_back(std::move(identity));
    } else if (const auto* code = std::get_if<OneTimeCodeCredentialIdentity>(&credential)) {
      if (!AS::isMacOS15OrLater()) continue;
      auto identity = std::make_shared<AS::ASOneTimeCodeCredentialIdentity>(
          AS::ASCredentialServiceIdentifier{code->url, AS::ASCredentialServiceIdentifier::IdentifierType::URL},
          code->username, code->id);
      identity->setRank(code->lastUseTime);
      identities.push_back(std::move(identity));
    } else {
      const auto& passkey = std::get<PasskeyCredentialIdentity>(credential);
      identities.push_back(std::make_shared<AS::ASPasskeyCredentialIdentity>(
          passkey.relyingPartyIdentifier, passkey.userName, passkey.credentialId, passkey.userHandle, passkey.id));
    }
  }
  return identities;
}

CredentialManager::CredentialManager(std::shared_ptr<Store> store, const foundation::Bundle& bundle)
    : store_(std::move(store)),
      logger_(foundation::bundleIdentifier(bundle).value_or("MurvaneKelto"), "CredentialManager") {}

asio::awaitable<bool> CredentialManager::isAutoFillEnabled() { co_return (co_await stateOf(store_)).isEnabled; }

asio::awaitable<void> CredentialManager::insert(std::vector<CredentialIdentity> credentials) {
  auto store = store_;
  const auto count = static_cast<std::int64_t>(credentials.size());
  if (count == 0) {
    logger_.log("No credentials to insert");
    co_return;
  }
  logger_.log("Trying to insert %ld credentials", count);
  auto state = co_await stateOf(store);
  if (!state.isEnabled) {
    logger_.log("AutoFill not enabled. Skipped inserting %ld credentials", count);
    co_return;
  }
  auto identities = storeIdentities(credentials);
  if (state.supportsIncrementalUpdates) {
    logger_.log("Non empty credential store. Inserting %ld credentials", count);
    co_await storeOperation([&](auto done) { store->saveCredentialIdentities(std::move(identities), done); });
  } else {
    logger_.log("Empty credential store. Inserting %ld credentials", count);
    co_await storeOperation([&](auto done) { store->replaceCredentialIdentities(std::move(identities), done); });
  }
  logger_.log("Inserted %ld credentials", count);
}

asio::awaitable<void> CredentialManager::remove(std::vector<CredentialIdentity> credentials) {
  auto store = store_;
  const auto count = static_cast<std::int64_t>(credentials.size());
  if (count == 0) {
    logger_.log("No credentials to remove");
    co_return;
  }
  logger_.log("Trying to remove %ld credentials", count);
  auto state = co_await stateOf(store);
  if (!state.isEnabled) {
    logger_.log("AutoFill not enabled. Skipped removing %ld credentials", count);
    co_return;
  }
  if (!state.supportsIncrementalUpdates) {
    logger_.log("Empty credential store. Nothing to remove.");
    co_return;
  }
  logger_.log("Non empty credential store. Removing %ld credentials", count);
  auto identities = storeIdentities(credentials);
  co_await storeOperation([&](auto done) { store->removeCredentialIdentities(identities, done); });
  logger_.log("Removed %ld credentials", count);
}

asio::awaitable<void> CredentialManager::removeAllCredentials() {
  auto store = store_;
  logger_.log("Removing all credentials");
  if (!co_await isAutoFillEnabled()) {
    logger_.log("AutoFill not enabled. Skipped removing all credentials.");
    co_return;
  }
  co_await storeOperation([&](auto done) { store->removeAllCredentialIdentities(done); });
  logger_.log("Removed all credentials");
}

asio::awaitable<bool> CredentialManager::enableAutoFill() {
  co_return co_await dispatch::withContinuation<bool>([](dispatch::Continuation<bool> c) {
    AS::ASSettingsHelper::requestToTurnOnCredentialProviderExtension([c](bool on) mutable { c.resume(on); });
  });
}

}  // namespace AutoFillEngine
