/*
 * Fills the two process-wide containers with doubles when the object is made and empties both when
 * it ends. The constructor clears before it registers, so nothing left by an earlier test mixes
 * in. Since the containers are shared, two such objects alive together would undo each other's
 * registrations.
 */
#include "AutoFillEngine/Screens/fake_screen_services.h"

namespace AutoFillEngine::testing {

FakeScreenServices::FakeScreenServices(dispatch::Clock& clock) : bridge(std::make_shared<FakeHostAppBridge>(clock)) {
  auto& context = ContextContainer::shared();
  context.manager().resetForTesting();
  // Doubles registered here earlier are dropped too, so a test that also installs its own use-case
  // doubles does so after making this object.
  UseCaseContainer::shared().manager().resetForTesting();
  context.hostAppBridge().registerClosure([b = bridge]() -> std::shared_ptr<HostAppBridgeProtocol> { return b; });
  context.favIconsProvider().registerClosure(
      [icons = favIcons]() -> std::shared_ptr<FavIconsProviderProtocol> { return icons; });
}

FakeScreenServices::~FakeScreenServices() {
  ContextContainer::shared().manager().resetForTesting();
  UseCaseContainer::shared().manager().resetForTesting();
}

void FakeScreenServices::registerRequest(std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers,
                                         std::optional<AS::ASPasskeyCredentialRequestParameters> parameters,
                                         CredentialRequest registration) {
  ContextContainer::shared().registerRequestContext(std::move(serviceIdentifiers), std::move(parameters),
                                                    std::move(registration));
}

std::shared_ptr<OpenHostAppUseCase> FakeScreenServices::openHostApp() const {
  return UseCaseContainer::shared().openHostApp()();
}

}  // namespace AutoFillEngine::testing
