#pragma once

// The screens' services as doubles, put into the engine's containers for the life of the object
// (tests and previews): the engine's FakeHostAppBridge, a FakeFavIconsProvider, and the real
// OpenHostApp use case over a recording workspace, so that opening the host application is
// recorded and nothing is started. The request's values are registered as the coordinator
// would register them.
//
//   FakeScreenServices services;             // or FakeScreenServices services(screen.clock());
//   services.bridge->loginItems.answer(samples::sampleLogins());
//   services.registerRequest({{"https://mail.example.com", URL}});

#include <memory>
#include <optional>
#include <vector>

#include "AutoFillEngine/Screens/fake_fav_icons_provider.h"
#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/fake_host_app_bridge.h"
#include "platform/appkit/workspace.h"

namespace AutoFillEngine::testing {

class FakeScreenServices {
 public:
  // `clock` (which must outlive the object) times the bridge's delays.
  explicit FakeScreenServices(dispatch::Clock& clock = dispatch::system_clock());
  // Forgets every registration of both containers again.
  ~FakeScreenServices();
  FakeScreenServices(const FakeScreenServices&) = delete;
  FakeScreenServices& operator=(const FakeScreenServices&) = delete;

  // Stores a request's values in ContextContainer (a fresh favicon cache, which is `favIcons`).
  void registerRequest(std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers,
                       std::optional<AS::ASPasskeyCredentialRequestParameters> passkeyCredentialRequestParams = {},
                       CredentialRequest passkeyRegistrationRequest = nullptr);

  // The real use case, resolved from UseCaseContainer.
  std::shared_ptr<OpenHostAppUseCase> openHostApp() const;
  std::vector<foundation::URL> openedURLs() const { return workspace_.openedURLs(); }

  std::shared_ptr<FakeHostAppBridge> bridge;
  std::shared_ptr<FakeFavIconsProvider> favIcons = std::make_shared<FakeFavIconsProvider>();

 private:
  appkit::ScopedRecordingWorkspace workspace_;
};

}  // namespace AutoFillEngine::testing
