/*
 * Translates the system's credential provider callbacks into AutoFillMode values and hands each to
 * a single coordinator. In the other direction it registers itself as that coordinator's delegate
 * once its view has loaded, and offers the view work: embedding a screen, removing it, showing
 * alerts and a spinner. The coordinator is created by whichever call needs it first, so a request
 * and the loading of the view may come in either order.
 */
#include "KeltoAutoFill/credential_provider_view_controller.h"

#include "platform/appkit/alert.h"
#include "platform/foundation/localized_error.h"
#include "platform/ui/hosting_controller.h"

namespace KeltoAutoFill {

using AutoFillEngine::AutoFillMode;

CredentialProviderViewController::CredentialProviderViewController(
    std::shared_ptr<AS::ASCredentialProviderExtensionContext> extensionContext, asio::any_io_executor mainActor)
    : AS::ASCredentialProviderViewController(std::move(extensionContext)), main_actor_(std::move(mainActor)) {}

std::shared_ptr<CredentialProviderViewController> CredentialProviderViewController::self() {
  // Works only while a shared_ptr owns the controller; otherwise shared_from_this throws
  // std::bad_weak_ptr. That rules out a call from the constructor.
  return std::static_pointer_cast<CredentialProviderViewController>(shared_from_this());
}

const std::shared_ptr<CredentialProviderViewController::Coordinator>& CredentialProviderViewController::coordinator() {
  // Created on first use and then kept, so that the requests and the delegate registration all
  // reach the same object.
  if (!coordinator_) coordinator_ = std::make_shared<Coordinator>(extensionContext(), main_actor_);
  return coordinator_;
}

void CredentialProviderViewController::prepareCredentialListForServiceIdentifiers(
    std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers) {
  // The empty second argument marks a list asked for without passkey parameters; the overload
  // below passes them on.
  coordinator()->setUpAndStart(AutoFillMode::showAllLogins(std::move(serviceIdentifiers), std::nullopt));
}

void CredentialProviderViewController::prepareCredentialListForServiceIdentifiers(
    std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers,
    AS::ASPasskeyCredentialRequestParameters requestParameters) {
  coordinator()->setUpAndStart(AutoFillMode::showAllLogins(std::move(serviceIdentifiers), std::move(requestParameters)));
}

void CredentialProviderViewController::prepareOneTimeCodeCredentialListForServiceIdentifiers(
    std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers) {
  coordinator()->setUpAndStart(AutoFillMode::showOneTimeCodes(std::move(serviceIdentifiers)));
}

void CredentialProviderViewController::prepareInterfaceForExtensionConfiguration() {
  coordinator()->setUpAndStart(AutoFillMode::configuration());
}

// Takes the same kind of request as prepareInterfaceToProvideCredentialForRequest; the mode alone
// tells the coordinator that there is no interaction.
void CredentialProviderViewController::provideCredentialWithoutUserInteractionForRequest(
    std::shared_ptr<const AS::ASCredentialRequest> request) {
  coordinator()->setUpAndStart(AutoFillMode::autoFillWithoutInteraction(std::move(request)));
}

void CredentialProviderViewController::prepareInterfaceToProvideCredentialForRequest(
    std::shared_ptr<const AS::ASCredentialRequest> request) {
  coordinator()->setUpAndStart(AutoFillMode::autoFill(std::move(request)));
}

void CredentialProviderViewController::prepareInterfaceForPasskeyRegistration(
    std::shared_ptr<const AS::ASCredentialRequest> request) {
  coordinator()->setUpAndStart(AutoFillMode::passkeyRegistration(std::move(request)));
}

// Makes a plain view in code, so no nib is needed. Screens and the spinner become its subviews,
// and alerts use its window.
void CredentialProviderViewController::loadView() {
  auto view = std::make_shared<appkit::NSView>();
  view->setIdentifier("view");
  setView(std::move(view));
}

void CredentialProviderViewController::viewDidLoad() {
  AS::ASCredentialProviderViewController::viewDidLoad();
  // By now the controller is owned by a shared_ptr, which self() needs.
  coordinator()->setDelegate(self());
}

void CredentialProviderViewController::viewWillLayout() {
  AS::ASCredentialProviderViewController::viewWillLayout();
  view()->widthAnchor().constraintGreaterThanOrEqualToConstant(450)->setActive(true);
}

// Takes the embedded screen out again, first its view and then its controller. Only a child passed
// to setLastChild is known here, because embed does not record the one it creates.
void CredentialProviderViewController::removeLastChild() {
  if (!last_child_) return;
  last_child_->view()->removeFromSuperview();
  last_child_->removeFromParent();
}

// Makes the screen a child that fills the whole view and returns it. The caller has to pass it to
// setLastChild if removeLastChild is to find it later.
std::shared_ptr<appkit::NSViewController> CredentialProviderViewController::embed(ui::Node rootView) {
  auto hosting = std::make_shared<ui::NSHostingController>(std::move(rootView));
  addChild(hosting);
  const auto& hosted = hosting->view();
  hosted->setIdentifier("screen");
  // Otherwise the autoresizing mask would add constraints of its own, which could conflict with
  // the four edges below.
  hosted->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Has to come before the constraints are activated, since they need a common ancestor of both
  // views.
  view()->addSubview(hosted);
  appkit::NSLayoutConstraint::activate({hosted->topAnchor().constraintEqualTo(view()->topAnchor()),
                                        hosted->leadingAnchor().constraintEqualTo(view()->leadingAnchor()),
                                        hosted->bottomAnchor().constraintEqualTo(view()->bottomAnchor()),
                                        hosted->trailingAnchor().constraintEqualTo(view()->trailingAnchor())});
  return hosting;
}

void CredentialProviderViewController::setLastChild(std::shared_ptr<appkit::NSViewController> child) {
  last_child_ = std::move(child);
}

void CredentialProviderViewController::presentErrorAlert(std::string title, std::exception_ptr error,
                                                         std::string buttonTitle, std::function<void()> onClose) {
  auto alert = std::make_shared<appkit::NSAlert>();
  alert->messageText = std::move(title);
  alert->informativeText = foundation::localizedDescription(error);
  alert->alertStyle = appkit::NSAlert::Style::warning;
  alert->addButton(std::move(buttonTitle));
  auto* window = view()->window();
  // A sheet needs a window. Without one the error is not shown, and onClose runs at once, before
  // this method returns, so that the caller's flow still goes on.
  if (!window) {
    onClose();
    return;
  }
  // The response is ignored because the alert has a single button. The callback is moved only
  // here, after the early exit that still needed it.
  alert->beginSheetModal(*window, [onClose = std::move(onClose)](appkit::NSModalResponse) { onClose(); });
}

void CredentialProviderViewController::presentAlert(std::string title, std::string message, std::string primaryTitle,
                                                    std::function<void()> onPrimary, std::string secondaryTitle,
                                                    std::function<void()> onSecondary) {
  auto alert = std::make_shared<appkit::NSAlert>();
  alert->messageText = std::move(title);
  alert->informativeText = std::move(message);
  alert->alertStyle = appkit::NSAlert::Style::warning;
  // The order counts: the button added first is the one that answers with
  // NSAlertFirstButtonReturn.
  alert->addButton(std::move(primaryTitle));
  alert->addButton(std::move(secondaryTitle));
  auto* window = view()->window();
  // Without a window nobody can choose, so this counts as the secondary answer; the primary action
  // runs only after its button was pressed.
  if (!window) {
    onSecondary();
    return;
  }
  alert->beginSheetModal(*window, [onPrimary = std::move(onPrimary),
                                   onSecondary = std::move(onSecondary)](appkit::NSModalResponse response) {
    // Any response other than the first button, not just the second button's, runs the secondary
    // action.
    if (response == appkit::NSAlertFirstButtonReturn) {
      onPrimary();
    } else {
      onSecondary();
    }
  });
}

void CredentialProviderViewController::showSpinner() {
  // Calls do not add up: a second one while the spinner is there does nothing, and one hideSpinner
  // removes it however often it was asked for.
  if (spinner_) return;
  auto spinner = std::make_shared<appkit::NSProgressIndicator>();
  spinner->setIdentifier("spinner");
  spinner->setStyle(appkit::NSProgressIndicator::Style::spinning);
  spinner->setControlSize(ui::ControlSize::regular);
  spinner->setIndeterminate(true);
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(spinner);
  appkit::NSLayoutConstraint::activate({spinner->centerXAnchor().constraintEqualTo(view()->centerXAnchor()),
                                        spinner->centerYAnchor().constraintEqualTo(view()->centerYAnchor())});
  spinner->startAnimation();
  // Stored last, as the lines above still use the local pointer.
  spinner_ = std::move(spinner);
}

void CredentialProviderViewController::hideSpinner() {
  if (!spinner_) return;
  spinner_->stopAnimation();
  spinner_->removeFromSuperview();
  // An empty pointer is what lets the next showSpinner build a new spinner, and what makes a
  // repeated hideSpinner do nothing.
  spinner_.reset();
}

}  // namespace KeltoAutoFill
