#pragma once

// CredentialProviderViewController: the principal class of KeltoAutoFill. It turns each of the
// system's entries into one AutoFillMode for its AutoFillCoordinator (made on first use), and is
// the coordinator's delegate: it hosts the coordinator's screens as child controllers filling its
// view, shows alerts as sheets on its window and shows a spinner over the screen. It decides
// nothing about requests. Main actor only; own it by std::shared_ptr.

#include <asio/any_io_executor.hpp>

#include <memory>

#include "AutoFillEngine/autofill_coordinator.h"
#include "platform/appkit/progress_indicator.h"
#include "platform/authentication_services/credential_provider_view_controller.h"

namespace KeltoAutoFill {

namespace AS = authentication_services;

class CredentialProviderViewController final
    : public AS::ASCredentialProviderViewController,
      public AutoFillEngine::AutoFillCoordinatorDelegate<appkit::NSViewController> {
 public:
  using Coordinator = AutoFillEngine::AutoFillCoordinator<CredentialProviderViewController>;

  // The coordinator's tasks run on `mainActor`. Nothing else is made yet.
  CredentialProviderViewController(std::shared_ptr<AS::ASCredentialProviderExtensionContext> extensionContext,
                                   asio::any_io_executor mainActor);

  // The coordinator for this instance's extension context, made at the first use.
  const std::shared_ptr<Coordinator>& coordinator();
  const std::shared_ptr<appkit::NSViewController>& lastChildViewController() const { return last_child_; }
  const std::shared_ptr<appkit::NSProgressIndicator>& spinner() const { return spinner_; }

  // --- the system's entries ---
  void prepareCredentialListForServiceIdentifiers(std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers) override;
  void prepareCredentialListForServiceIdentifiers(std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers,
                                                  AS::ASPasskeyCredentialRequestParameters requestParameters) override;
  void prepareOneTimeCodeCredentialListForServiceIdentifiers(
      std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers) override;
  void prepareInterfaceForExtensionConfiguration() override;
  void provideCredentialWithoutUserInteractionForRequest(std::shared_ptr<const AS::ASCredentialRequest> request) override;
  void prepareInterfaceToProvideCredentialForRequest(std::shared_ptr<const AS::ASCredentialRequest> request) override;
  void prepareInterfaceForPasskeyRegistration(std::shared_ptr<const AS::ASCredentialRequest> request) override;

  // --- the view's life ---
  // A plain view named "view" (constraint descriptions name it).
  void loadView() override;
  // Makes this instance the coordinator's delegate.
  void viewDidLoad() override;
  // Activates one more "width >= 450" constraint on the view.
  void viewWillLayout() override;

  // --- the coordinator's delegate ---
  void removeLastChild() override;
  std::shared_ptr<appkit::NSViewController> embed(ui::Node rootView) override;
  void setLastChild(std::shared_ptr<appkit::NSViewController> child) override;
  // Without a window there is no sheet to show: `onClose` runs at once, so the request ends.
  void presentErrorAlert(std::string title, std::exception_ptr error, std::string buttonTitle,
                         std::function<void()> onClose) override;
  // Without a window the second action runs at once.
  void presentAlert(std::string title, std::string message, std::string primaryTitle, std::function<void()> onPrimary,
                    std::string secondaryTitle, std::function<void()> onSecondary) override;
  void showSpinner() override;
  void hideSpinner() override;

 private:
  std::shared_ptr<CredentialProviderViewController> self();

  asio::any_io_executor main_actor_;
  std::shared_ptr<Coordinator> coordinator_;
  std::shared_ptr<appkit::NSViewController> last_child_;
  std::shared_ptr<appkit::NSProgressIndicator> spinner_;
};

}  // namespace KeltoAutoFill
