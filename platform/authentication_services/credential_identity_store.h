#pragma once

// The system's credential-identity store, in memory: the identities the system suggests,
// whether this provider is enabled, and whether the store takes incremental updates. Every
// operation answers through its completion, called once before the operation returns. A test
// sets the state and makes the next operations fail.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/authentication_services/credential_identity.h"
#include "platform/foundation/ns_error.h"

namespace authentication_services {

struct ASCredentialIdentityStoreState {
  bool isEnabled = false;
  bool supportsIncrementalUpdates = false;
};

class ASCredentialIdentityStore {
 public:
  using Identities = std::vector<std::shared_ptr<const ASCredentialIdentity>>;
  // success, and the error of a failure (which may come without one).
  using Completion = std::function<void(bool, std::optional<foundation::NSError>)>;

  explicit ASCredentialIdentityStore(ASCredentialIdentityStoreState state = {true, true}) : state_(state) {}

  void getCredentialIdentityStoreState(const std::function<void(ASCredentialIdentityStoreState)>& completion) const;
  // Adds the identities; one equal to a stored one (rank aside) takes its place.
  void saveCredentialIdentities(Identities identities, const Completion& completion);
  // Makes the identities the whole content.
  void replaceCredentialIdentities(Identities identities, const Completion& completion);
  // Removes the stored identities equal to any given one (rank aside).
  void removeCredentialIdentities(const Identities& identities, const Completion& completion);
  void removeAllCredentialIdentities(const Completion& completion);

  // For tests: the state, the content, and failures of the operations that change the store.
  void setState(ASCredentialIdentityStoreState state);
  Identities identities() const;
  // The next `count` changing operations fail, with `error` (or with no error) and change nothing.
  void failNext(std::optional<foundation::NSError> error, int count = 1);
  // Changing operations called so far (failed ones included), and state queries.
  int changeCount() const;
  int stateQueryCount() const;

 private:
  // Whether the operation may go on; otherwise its failure, for the completion.
  std::optional<std::optional<foundation::NSError>> takeFailure();

  mutable std::mutex mutex_;
  ASCredentialIdentityStoreState state_;
  Identities identities_;
  std::optional<foundation::NSError> failure_;
  int failures_left_ = 0;
  int changes_ = 0;
  mutable int state_queries_ = 0;
};

// Asks the user to turn this credential provider on in the system's settings.
struct ASSettingsHelper {
  // Calls `completion` with whether the provider is on. There are no settings to show here:
  // the answer comes from the responder a program or test set, false without one.
  static void requestToTurnOnCredentialProviderExtension(const std::function<void(bool)>& completion);
  // Sets the responder (an empty one removes it).
  static void setResponder(std::function<bool()> responder);
};

}  // namespace authentication_services
