#pragma once

// The extension's two dependency containers. ContextContainer holds the host bridge, the
// favicon cache and the values of the request being served; UseCaseContainer holds the use
// cases and the core objects behind them. The coordinator and the screens' models take every
// service from here (resolving a factory: `ContextContainer::shared().hostAppBridge()()`, or
// lazily through di::Injected) and never build one themselves. Main actor only.

#include <memory>
#include <optional>
#include <vector>

#include "AutoFillEngine/core_use_cases.h"
#include "AutoFillEngine/dependency_injection.h"
#include "AutoFillEngine/fav_icons_provider.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/passkey_use_cases.h"
#include "AutoFillEngine/request_use_cases.h"

namespace AutoFillEngine {

class ContextContainer {
 public:
  // The one instance, made on first use.
  static ContextContainer& shared();

  // One HostAppBridge for the process.
  di::Factory<std::shared_ptr<HostAppBridgeProtocol>> hostAppBridge();
  // One FavIconsProvider per request (cached; reset by registerRequestContext).
  di::Factory<std::shared_ptr<FavIconsProviderProtocol>> favIconsProvider();
  // The request's values, as the last registerRequestContext stored them (empty, none, none
  // before the first).
  di::Factory<std::vector<AS::ASCredentialServiceIdentifier>> serviceIdentifiers();
  di::Factory<std::optional<AS::ASPasskeyCredentialRequestParameters>> passkeyCredentialRequestParams();
  di::Factory<CredentialRequest> passkeyRegistrationRequest();  // null: none

  // Stores a request's values for the screens and starts a fresh favicon cache.
  void registerRequestContext(std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers,
                              std::optional<AS::ASPasskeyCredentialRequestParameters> passkeyCredentialRequestParams,
                              CredentialRequest passkeyRegistrationRequest);

  di::Registry& manager() { return manager_; }

 private:
  ContextContainer();
  di::Registry manager_;
};

class UseCaseContainer {
 public:
  static UseCaseContainer& shared();

  di::Factory<std::shared_ptr<HandleAutoFillActionUseCase>> handleAutoFillAction();
  di::Factory<std::shared_ptr<HandleCredentialRequestUseCase>> handleCredentialRequest();
  di::Factory<std::shared_ptr<GeneratePasswordUseCase>> generatePassword();
  di::Factory<std::shared_ptr<const mobile::RandomPasswordGenerator>> passwordGenerator();
  di::Factory<std::shared_ptr<GenerateRandomWordsUseCase>> generateRandomWords();
  di::Factory<std::shared_ptr<GeneratePassphraseUseCase>> generatePassphrase();
  di::Factory<std::shared_ptr<const mobile::PassphraseGenerator>> passphraseGenerator();
  di::Factory<std::shared_ptr<GetPasswordStrengthUseCase>> getPasswordStrength();
  di::Factory<std::shared_ptr<ValidateAliasPrefixUseCase>> validateAliasPrefix();
  di::Factory<std::shared_ptr<CalculateTotpTokenUseCase>> calculateTotpToken();
  di::Factory<std::shared_ptr<MatchUrlsUseCase>> matchUrls();
  di::Factory<std::shared_ptr<MapServiceIdentifierToURLUseCase>> mapServiceIdentifierToURL();
  di::Factory<std::shared_ptr<ResolvePasskeyChallengeUseCase>> resolvePasskeyChallenge();
  di::Factory<std::shared_ptr<CreatePasskeyUseCase>> createPasskey();
  di::Factory<std::shared_ptr<OpenHostAppUseCase>> openHostApp();

  di::Registry& manager() { return manager_; }

 private:
  UseCaseContainer();
  di::Registry manager_;
};

}  // namespace AutoFillEngine
