/*
 * Wires the extension's services together through two registries, one per container. Each accessor
 * returns a small factory bound to its container's registry under a name, and calling that factory
 * gives the object. What was built or registered lives in the registry, so a closure registered
 * through one factory also serves factories made later under the same name. Recipes fetch what
 * they need through other accessors, which builds dependencies on demand and lets a replacement
 * reach the objects built after it.
 */
#include "AutoFillEngine/containers.h"

namespace AutoFillEngine {

// The instance is made once and never deleted, so the recipes that capture `this` stay valid, also
// while other statics are destroyed at exit.
ContextContainer& ContextContainer::shared() {
  static auto* container = new ContextContainer;
  return *container;
}

// Factories that name no scope of their own get this one, so leaving the scope out below means one
// instance for the process.
ContextContainer::ContextContainer() { manager_.setDefaultScope(di::Scope::singleton); }

di::Factory<std::shared_ptr<HostAppBridgeProtocol>> ContextContainer::hostAppBridge() {
  return {manager_, "hostAppBridge", [] { return std::make_shared<HostAppBridge>(); }};
}

// The first pair of parentheses makes the bridge's factory and the second resolves it. A provider
// made after a reset therefore gets the same singleton bridge as the one before.
di::Factory<std::shared_ptr<FavIconsProviderProtocol>> ContextContainer::favIconsProvider() {
  return {manager_, "favIconsProvider",
          [this] { return std::make_shared<FavIconsProvider>(hostAppBridge()()); }, di::Scope::cached};
}

// The unique scope runs the closure at each resolve, so every reader gets its own copy of the
// values. This recipe only answers until a request context is registered.
di::Factory<std::vector<AS::ASCredentialServiceIdentifier>> ContextContainer::serviceIdentifiers() {
  return {manager_, "serviceIdentifiers", [] { return std::vector<AS::ASCredentialServiceIdentifier>{}; },
          di::Scope::unique};
}

di::Factory<std::optional<AS::ASPasskeyCredentialRequestParameters>> ContextContainer::passkeyCredentialRequestParams() {
  return {manager_, "passkeyCredentialRequestParams",
          [] { return std::optional<AS::ASPasskeyCredentialRequestParameters>{}; }, di::Scope::unique};
}

di::Factory<CredentialRequest> ContextContainer::passkeyRegistrationRequest() {
  return {manager_, "passkeyRegistrationRequest", [] { return CredentialRequest{}; }, di::Scope::unique};
}

// Each closure owns its value and returns a copy, so it can be resolved many times. All three are
// replaced on every call, even with empty values, so nothing of the previous request remains.
void ContextContainer::registerRequestContext(
    std::vector<AS::ASCredentialServiceIdentifier> identifiers,
    std::optional<AS::ASPasskeyCredentialRequestParameters> parameters, CredentialRequest registration) {
  serviceIdentifiers().registerClosure([identifiers = std::move(identifiers)] { return identifiers; });
  passkeyCredentialRequestParams().registerClosure([parameters = std::move(parameters)] { return parameters; });
  passkeyRegistrationRequest().registerClosure([registration = std::move(registration)] { return registration; });
  // Drops only the registry's hold on the provider. A screen that already has the shared pointer
  // keeps the old one, and the next resolve builds a new one.
  favIconsProvider().reset();
}

UseCaseContainer& UseCaseContainer::shared() {
  static auto* container = new UseCaseContainer;
  return *container;
}

UseCaseContainer::UseCaseContainer() { manager_.setDefaultScope(di::Scope::singleton); }

// Dependencies are resolved when the recipe first runs, not when the factory is made, and the
// result is then kept. A replacement for one of them must be registered before that. The recipe
// resolves from the registry that is running it, so recipes must not depend on each other in a
// circle.
di::Factory<std::shared_ptr<HandleAutoFillActionUseCase>> UseCaseContainer::handleAutoFillAction() {
  return {manager_, "handleAutoFillAction", [this] {
            return std::make_shared<HandleAutoFillAction>(ContextContainer::shared().hostAppBridge()(),
                                                          resolvePasskeyChallenge()(), createPasskey()());
          }};
}

di::Factory<std::shared_ptr<HandleCredentialRequestUseCase>> UseCaseContainer::handleCredentialRequest() {
  return {manager_, "handleCredentialRequest", [this] {
            return std::make_shared<HandleCredentialRequest>(ContextContainer::shared().hostAppBridge()(),
                                                             calculateTotpToken()(), resolvePasskeyChallenge()());
          }};
}

di::Factory<std::shared_ptr<GeneratePasswordUseCase>> UseCaseContainer::generatePassword() {
  return {manager_, "generatePassword", [this] { return std::make_shared<GeneratePassword>(passwordGenerator()()); }};
}

di::Factory<std::shared_ptr<const mobile::RandomPasswordGenerator>> UseCaseContainer::passwordGenerator() {
  return {manager_, "passwordGenerator", [] { return std::make_shared<const mobile::RandomPasswordGenerator>(); }};
}

// Shares its generator with generatePassphrase, as both resolve passphraseGenerator.
di::Factory<std::shared_ptr<GenerateRandomWordsUseCase>> UseCaseContainer::generateRandomWords() {
  return {manager_, "generateRandomWords",
          [this] { return std::make_shared<GenerateRandomWords>(passphraseGenerator()()); }};
}

di::Factory<std::shared_ptr<GeneratePassphraseUseCase>> UseCaseContainer::generatePassphrase() {
  return {manager_, "generatePassphrase", [this] { return std::make_shared<GeneratePassphrase>(passphraseGenerator()()); }};
}

di::Factory<std::shared_ptr<const mobile::PassphraseGenerator>> UseCaseContainer::passphraseGenerator() {
  return {manager_, "passphraseGenerator", [] { return std::make_shared<const mobile::PassphraseGenerator>(); }};
}

// The scorer is made inside the recipe and has no factory of its own, so only the use case as a
// whole can be replaced. The alias prefix, TOTP and URL matching recipes below work the same way.
di::Factory<std::shared_ptr<GetPasswordStrengthUseCase>> UseCaseContainer::getPasswordStrength() {
  return {manager_, "getPasswordStrength",
          [] { return std::make_shared<GetPasswordStrength>(std::make_shared<const mobile::PasswordScorer>()); }};
}

di::Factory<std::shared_ptr<ValidateAliasPrefixUseCase>> UseCaseContainer::validateAliasPrefix() {
  return {manager_, "validateAliasPrefix",
          [] { return std::make_shared<ValidateAliasPrefix>(std::make_shared<const mobile::AliasPrefixValidator>()); }};
}

di::Factory<std::shared_ptr<CalculateTotpTokenUseCase>> UseCaseContainer::calculateTotpToken() {
  return {manager_, "calculateTotpToken",
          [] { return std::make_shared<CalculateTotpToken>(std::make_shared<const mobile::TotpTokenGenerator>()); }};
}

di::Factory<std::shared_ptr<MatchUrlsUseCase>> UseCaseContainer::matchUrls() {
  return {manager_, "matchUrls", [] { return std::make_shared<MatchUrls>(std::make_shared<const mobile::UrlMatcher>()); }};
}

di::Factory<std::shared_ptr<MapServiceIdentifierToURLUseCase>> UseCaseContainer::mapServiceIdentifierToURL() {
  return {manager_, "mapServiceIdentifierToURL", [] { return std::make_shared<MapServiceIdentifierToURL>(); }};
}

// Both handleAutoFillAction and handleCredentialRequest resolve this, so they share one instance.
di::Factory<std::shared_ptr<ResolvePasskeyChallengeUseCase>> UseCaseContainer::resolvePasskeyChallenge() {
  return {manager_, "resolvePasskeyChallenge", [] { return std::make_shared<ResolvePasskeyChallenge>(); }};
}

di::Factory<std::shared_ptr<CreatePasskeyUseCase>> UseCaseContainer::createPasskey() {
  return {manager_, "createPasskey", [] { return std::make_shared<CreatePasskey>(); }};
}

di::Factory<std::shared_ptr<OpenHostAppUseCase>> UseCaseContainer::openHostApp() {
  return {manager_, "openHostApp", [] { return std::make_shared<OpenHostApp>(); }};
}

}  // namespace AutoFillEngine
