/*
 * Keeps the identities in a vector behind a mutex and reports through callbacks. The four changing
 * operations run alike: lock, ask takeFailure() whether to go on, change the vector, unlock, then
 * call the completion. Because the lock is released first, a completion may call the store again
 * without deadlock. The settings helper at the end is separate, with a process-wide responder and
 * its own mutex.
 */
#include "platform/authentication_services/credential_identity_store.h"

#include <algorithm>

namespace authentication_services {

bool sameIdentity(const ASCredentialIdentity& a, const ASCredentialIdentity& b, bool compareRank) {
  if (compareRank && a.rank() != b.rank()) return false;
  // Both missing counts as equal; a missing identifier and an empty one differ.
  if (a.recordIdentifier() != b.recordIdentifier()) return false;
  if (const auto* pa = dynamic_cast<const ASPasswordCredentialIdentity*>(&a)) {
    const auto* pb = dynamic_cast<const ASPasswordCredentialIdentity*>(&b);
    // pb is null when b is of another kind, so a password never equals a passkey with the same
    // user text.
    return pb && pa->serviceIdentifier() == pb->serviceIdentifier() && pa->user() == pb->user();
  }
  if (const auto* ka = dynamic_cast<const ASPasskeyCredentialIdentity*>(&a)) {
    const auto* kb = dynamic_cast<const ASPasskeyCredentialIdentity*>(&b);
    return kb && ka->relyingPartyIdentifier() == kb->relyingPartyIdentifier() && ka->userName() == kb->userName() &&
           ka->credentialID() == kb->credentialID() && ka->userHandle() == kb->userHandle();
  }
  if (const auto* oa = dynamic_cast<const ASOneTimeCodeCredentialIdentity*>(&a)) {
    const auto* ob = dynamic_cast<const ASOneTimeCodeCredentialIdentity*>(&b);
    return ob && oa->serviceIdentifier() == ob->serviceIdentifier() && oa->label() == ob->label();
  }
  // A kind added to the hierarchy needs its own branch above, or its identities will not even
  // equal themselves.
  return false;
}

void ASCredentialIdentityStore::getCredentialIdentityStoreState(
    const std::function<void(ASCredentialIdentityStoreState)>& completion) const {
  ASCredentialIdentityStoreState state;
  {
    std::lock_guard lock(mutex_);
    ++state_queries_;
    state = state_;
  }
  completion(state);
}

// The caller must hold mutex_. An empty result means go on; a filled one means fail, and the inner
// optional may still be empty. After failNext(error, 2), two calls return the error and the third
// goes on.
std::optional<std::optional<foundation::NSError>> ASCredentialIdentityStore::takeFailure() {
  ++changes_;
  if (failures_left_ == 0) return std::nullopt;
  --failures_left_;
  return failure_;
}

void ASCredentialIdentityStore::saveCredentialIdentities(Identities identities, const Completion& completion) {
  std::optional<std::optional<foundation::NSError>> failure;
  {
    std::lock_guard lock(mutex_);
    failure = takeFailure();
    if (!failure) {
      for (auto& identity : identities) {
        // Rank is left out, so saving an identity again updates its rank. Matches are erased
        // before the new one is appended, so it moves to the end, and of two equal identities in
        // one call the later stays.
        std::erase_if(identities_, [&](const auto& stored) { return sameIdentity(*stored, *identity, false); });
        identities_.push_back(std::move(identity));
      }
    }
  }
  // value_or() removes the outer optional: success passes true and no error, a planned failure
  // passes false and whatever error was set.
  completion(!failure, failure.value_or(std::nullopt));
}

void ASCredentialIdentityStore::replaceCredentialIdentities(Identities identities, const Completion& completion) {
  std::optional<std::optional<foundation::NSError>> failure;
  {
    std::lock_guard lock(mutex_);
    failure = takeFailure();
    // The list is taken as given, without the matching that saving does.
    if (!failure) identities_ = std::move(identities);
  }
  completion(!failure, failure.value_or(std::nullopt));
}

void ASCredentialIdentityStore::removeCredentialIdentities(const Identities& identities, const Completion& completion) {
  std::optional<std::optional<foundation::NSError>> failure;
  {
    std::lock_guard lock(mutex_);
    failure = takeFailure();
    if (!failure) {
      std::erase_if(identities_, [&](const auto& stored) {
        return std::any_of(identities.begin(), identities.end(),
                           [&](const auto& identity) { return sameIdentity(*stored, *identity, false); });
      });
    }
  }
  completion(!failure, failure.value_or(std::nullopt));
}

void ASCredentialIdentityStore::removeAllCredentialIdentities(const Completion& completion) {
  std::optional<std::optional<foundation::NSError>> failure;
  {
    std::lock_guard lock(mutex_);
    failure = takeFailure();
    if (!failure) identities_.clear();
  }
  completion(!failure, failure.value_or(std::nullopt));
}

void ASCredentialIdentityStore::setState(ASCredentialIdentityStoreState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

ASCredentialIdentityStore::Identities ASCredentialIdentityStore::identities() const {
  std::lock_guard lock(mutex_);
  return identities_;
}

void ASCredentialIdentityStore::failNext(std::optional<foundation::NSError> error, int count) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
  failures_left_ = count;
}

int ASCredentialIdentityStore::changeCount() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

int ASCredentialIdentityStore::stateQueryCount() const {
  std::lock_guard lock(mutex_);
  return state_queries_;
}

namespace {
std::mutex& responderMutex() {
  // Created on first use, so a responder can be set even while other static objects are being
  // initialized.
  static std::mutex mutex;
  return mutex;
}
std::function<bool()>& responder() {
  static std::function<bool()> r;
  return r;
}
}  // namespace

void ASSettingsHelper::requestToTurnOnCredentialProviderExtension(const std::function<void(bool)>& completion) {
  std::function<bool()> r;
  {
    std::lock_guard lock(responderMutex());
    // Copied so that the responder runs without the lock: it may call setResponder() itself, and a
    // replacement from another thread does not destroy it in mid-call.
    r = responder();
  }
  completion(r ? r() : false);
}

void ASSettingsHelper::setResponder(std::function<bool()> r) {
  std::lock_guard lock(responderMutex());
  responder() = std::move(r);
}

}  // namespace authentication_services
