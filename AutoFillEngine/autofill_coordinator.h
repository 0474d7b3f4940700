#pragma once

// AutoFillCoordinator decides what the extension does with each request the system hands it:
// it asks the host's state, shows the host-status, login-list and configuration screens, runs
// the two request use cases and ends every request those do not end themselves. Everything
// visible goes through its delegate (AutoFillCoordinatorDelegate), which the principal view
// controller implements.
//
// Ownership: the view controller owns the coordinator (by std::shared_ptr); the coordinator
// holds the delegate, and every task, screen and alert callback holds the coordinator, by
// std::weak_ptr, so neither a pending reply nor an open screen keeps a finished extension alive.
// Only the task of a user-facing step holds the delegate strongly, for the step's life. A
// callback that runs after the coordinator is gone does nothing.
//
// A request ends once: the coordinator keeps the context behind a RequestEndingGuard, through
// which its own cancellations, `perform` and the use cases end the request.
//
// Main actor only: setUpAndStart runs on it, and every task the coordinator starts is a
// coroutine on the main actor's executor given at construction.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/context_completion.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/modes.h"
#include "AutoFillEngine/request_ending_guard.h"
#include "AutoFillEngine/screens_for_coordinator.h"
#include "platform/authentication_services/extension_context.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/nodes/node.h"

namespace AutoFillEngine {

// What the coordinator needs of its view controller: the seven operations that show a screen,
// an alert or the spinner. `ViewController` is the controller type that holds a shown screen.
template <class VC>
class AutoFillCoordinatorDelegate {
 public:
  using ViewController = VC;
  virtual ~AutoFillCoordinatorDelegate() = default;

  // 1. Takes the screen shown last out of the view hierarchy.
  virtual void removeLastChild() = 0;
  // 2. Hosts `rootView` in a new hosting controller, added as a child that fills the view.
  virtual std::shared_ptr<ViewController> embed(ui::Node rootView) = 0;
  // 3. Remembers `child` as the screen shown last.
  virtual void setLastChild(std::shared_ptr<ViewController> child) = 0;
  // 4. A warning alert with `title`, the error's localized description and one button;
  // `onClose` runs when it closes.
  virtual void presentErrorAlert(std::string title, std::exception_ptr error, std::string buttonTitle,
                                 std::function<void()> onClose) = 0;
  // 5. A warning alert with two buttons: `onPrimary` for the first, `onSecondary` otherwise.
  // (The coordinator never calls it.)
  virtual void presentAlert(std::string title, std::string message, std::string primaryTitle,
                            std::function<void()> onPrimary, std::string secondaryTitle,
                            std::function<void()> onSecondary) = 0;
  // 6. An indeterminate spinner over the current view.
  virtual void showSpinner() = 0;
  // 7. Removes that spinner.
  virtual void hideSpinner() = 0;
};

template <class Delegate>
class AutoFillCoordinator : public std::enable_shared_from_this<AutoFillCoordinator<Delegate>> {
  static_assert(std::is_base_of_v<AutoFillCoordinatorDelegate<typename Delegate::ViewController>, Delegate>,
                "the delegate implements AutoFillCoordinatorDelegate");

 public:
  // Nothing is resolved yet; the delegate is unset. Own the coordinator by std::shared_ptr.
  AutoFillCoordinator(std::shared_ptr<AS::ASCredentialProviderExtensionContext> context, asio::any_io_executor mainActor)
      : context_(std::make_shared<RequestEndingGuard>(std::move(context))),
        main_actor_(std::move(mainActor)),
        handle_auto_fill_action_(UseCaseContainer::shared().handleAutoFillAction()),
        handle_credential_request_(UseCaseContainer::shared().handleCredentialRequest()),
        host_app_bridge_(ContextContainer::shared().hostAppBridge()) {}

  std::shared_ptr<Delegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<Delegate>& delegate) { delegate_ = delegate; }
  // The context every ending goes through.
  const std::shared_ptr<RequestEndingGuard>& context() const { return context_; }

  // The one entry: starts serving `mode`. It never waits: the two credential modes go on in
  // main-actor tasks; the others show their first screen, or end the request, before it
  // returns.
  void setUpAndStart(AutoFillMode mode);

  // Convenience entries, each setUpAndStart with one mode.
  void prepareCredentialList(std::vector<AS::ASCredentialServiceIdentifier> identifiers) {
    setUpAndStart(AutoFillMode::showAllLogins(std::move(identifiers), std::nullopt));
  }
  void prepareCredentialList(std::vector<AS::ASCredentialServiceIdentifier> identifiers,
                             AS::ASPasskeyCredentialRequestParameters requestParameters) {
    setUpAndStart(AutoFillMode::showAllLogins(std::move(identifiers), std::move(requestParameters)));
  }
  void prepareOneTimeCodeCredentialList(std::vector<AS::ASCredentialServiceIdentifier> identifiers) {
    setUpAndStart(AutoFillMode::showOneTimeCodes(std::move(identifiers)));
  }
  void prepareInterfaceForExtensionConfiguration() { setUpAndStart(AutoFillMode::configuration()); }
  // The only maker of textInsertion (no entry of the system leads here).
  void prepareInterfaceForUserChoosingTextToInsert() { setUpAndStart(AutoFillMode::textInsertion()); }
  void provideCredentialWithoutUserInteraction(CredentialRequest request) {
    setUpAndStart(AutoFillMode::autoFillWithoutInteraction(std::move(request)));
  }
  void prepareInterfaceToProvideCredential(CredentialRequest request) {
    setUpAndStart(AutoFillMode::autoFill(std::move(request)));
  }
  void prepareInterfaceForPasskeyRegistration(CredentialRequest request) {
    setUpAndStart(AutoFillMode::passkeyRegistration(std::move(request)));
  }

 private:
  using Self = AutoFillCoordinator<Delegate>;
  using Weak = std::weak_ptr<Self>;
  using Step = std::function<asio::awaitable<void>()>;
  using StateStep = std::function<asio::awaitable<void>(HostAppState)>;

  Weak weak() { return this->weak_from_this(); }

  void cancel(AS::ASExtensionError::Code code) { AutoFillEngine::cancel(*context_, code); }
  void cancelDelegateNotSet() {
    context_->cancelRequestWithError(bridgedNSError(std::make_exception_ptr(AutoFillError::delegateNotSet())));
  }
  void cancelByUser() { cancel(AS::ASExtensionError::Code::userCanceled); }
  std::function<void()> cancelByUserCallback() {
    return [weak = weak()] {
      if (auto self = weak.lock()) self->cancelByUser();
    };
  }

  // The two credential modes' tasks.
  void startWithHostState(bool withInteraction, CredentialRequest request);
  static asio::awaitable<void> credentialTask(Weak weak, bool withInteraction, CredentialRequest request);
  asio::awaitable<void> withHostState(StateStep step);
  asio::awaitable<void> provideWithoutInteraction(HostAppState state, CredentialRequest request);
  asio::awaitable<void> provideWithInteraction(HostAppState state, CredentialRequest request);

  void runCredentialRequest(CredentialRequest request);
  static asio::awaitable<void> credentialRequestStep(Weak weak, CredentialRequest request);
  void runAction(AutoFillAction action);
  static asio::awaitable<void> actionStep(Weak weak, AutoFillAction action);
  void runRetryingAfterUnlock(Step step);
  void runWithDelegate(Step work);
  static asio::awaitable<void> stepTask(std::shared_ptr<Delegate> delegate, Weak weak, Step work);
  static asio::awaitable<void> retryAfterUnlock(Weak weak, Step step);

  void showLogins(bool isRegistration);
  void showLoginList(HostAppState state, bool isRegistration);
  void handleListResult(LoginListResult result, bool isRegistration);
  void showHostStatus(std::function<void(HostAppState)> onUnlocked);
  void showConfiguration();
  void showRootView(ui::Node view);
  void showErrorAlert(std::exception_ptr error);

  std::shared_ptr<RequestEndingGuard> context_;
  asio::any_io_executor main_actor_;
  di::Injected<std::shared_ptr<HandleAutoFillActionUseCase>> handle_auto_fill_action_;
  di::Injected<std::shared_ptr<HandleCredentialRequestUseCase>> handle_credential_request_;
  di::Injected<std::shared_ptr<HostAppBridgeProtocol>> host_app_bridge_;
  std::weak_ptr<Delegate> delegate_;
};

// --- implementation ------------------------------------------------------------------------------
//
// g++ 12 miscompiles a by-value lambda or a braced aggregate written as an argument inside a
// co_await expression: awaitables are made first and then awaited.

template <class Delegate>
void AutoFillCoordinator<Delegate>::setUpAndStart(AutoFillMode mode) {
  std::visit(
      [this](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, AutoFillMode::AutoFill>) {
          startWithHostState(true, std::move(m.request));
        } else if constexpr (std::is_same_v<M, AutoFillMode::AutoFillWithoutInteraction>) {
          startWithHostState(false, std::move(m.request));
        } else if constexpr (std::is_same_v<M, AutoFillMode::ShowAllLogins>) {
          ContextContainer::shared().registerRequestContext(std::move(m.serviceIdentifiers),
                                                            std::move(m.requestParameters), nullptr);
          showLogins(false);
        } else if constexpr (std::is_same_v<M, AutoFillMode::PasskeyRegistration>) {
          ContextContainer::shared().registerRequestContext({}, std::nullopt, std::move(m.request));
          showLogins(true);
        } else if constexpr (std::is_same_v<M, AutoFillMode::Configuration>) {
          showConfiguration();
        } else {  // ShowOneTimeCodes, TextInsertion: not served
          cancel(AS::ASExtensionError::Code::failed);
        }
      },
      mode.value);
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::startWithHostState(bool withInteraction, CredentialRequest request) {
  asio::co_spawn(main_actor_, credentialTask(weak(), withInteraction, std::move(request)), asio::detached);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::credentialTask(Weak weak, bool withInteraction,
                                                                     CredentialRequest request) {
  auto self = weak.lock();
  if (!self) co_return;
  Self* raw = self.get();
  StateStep step = [raw, withInteraction, request](HostAppState state) {
    return withInteraction ? raw->provideWithInteraction(state, request) : raw->provideWithoutInteraction(state, request);
  };
  auto work = self->withHostState(std::move(step));
  co_await std::move(work);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::withHostState(StateStep step) {
  HostAppState state;
  bool failed = false;
  try {
    auto asking = (*host_app_bridge_)->getHostState();
    state = co_await std::move(asking);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    cancel(AS::ASExtensionError::Code::failed);
    co_return;
  }
  try {
    auto stepping = step(state);
    co_await std::move(stepping);
  } catch (...) {
    failed = true;
  }
  if (failed) cancel(AS::ASExtensionError::Code::failed);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::provideWithoutInteraction(HostAppState state,
                                                                                CredentialRequest request) {
  std::shared_ptr<const AS::ASAuthorizationCredential> credential;
  if (state.isUnlocked) {
    try {
      auto executing = (*handle_credential_request_)->execute(request);
      credential = co_await std::move(executing);
    } catch (...) {
      // Whatever the cause (no record identifier, no credentials, the relay): the system may ask
      // again with user interaction.
      credential = nullptr;
    }
  }
  if (!credential) {
    cancel(AS::ASExtensionError::Code::userInteractionRequired);
    co_return;
  }
  auto performing = perform(context_, CredentialProviderRequest::autoFill(std::move(credential)));
  co_await std::move(performing);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::provideWithInteraction(HostAppState state,
                                                                             CredentialRequest request) {
  if (state.isUnlocked) {
    runCredentialRequest(std::move(request));
  } else {
    showHostStatus([weak = weak(), request](HostAppState) {
      if (auto self = weak.lock()) self->runCredentialRequest(request);
    });
  }
  co_return;
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::runCredentialRequest(CredentialRequest request) {
  runRetryingAfterUnlock([weak = weak(), request] { return credentialRequestStep(weak, request); });
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::credentialRequestStep(Weak weak, CredentialRequest request) {
  auto self = weak.lock();
  if (!self) co_return;
  auto executing = (*self->handle_credential_request_)->execute(request);
  auto credential = co_await std::move(executing);
  auto performing = perform(self->context_, CredentialProviderRequest::autoFill(std::move(credential)));
  co_await std::move(performing);
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::runAction(AutoFillAction action) {
  runRetryingAfterUnlock([weak = weak(), action] { return actionStep(weak, action); });
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::actionStep(Weak weak, AutoFillAction action) {
  auto self = weak.lock();
  if (!self) co_return;
  std::shared_ptr<AS::ASCredentialProviderExtensionContext> context = self->context_;
  auto executing = (*self->handle_auto_fill_action_)->execute(std::move(action), std::move(context));
  co_await std::move(executing);
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::runRetryingAfterUnlock(Step step) {
  runWithDelegate([weak = weak(), step] { return retryAfterUnlock(weak, step); });
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::runWithDelegate(Step work) {
  auto delegate = delegate_.lock();
  if (!delegate) {
    cancelDelegateNotSet();
    return;
  }
  asio::co_spawn(main_actor_, stepTask(std::move(delegate), weak(), std::move(work)), asio::detached);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::stepTask(std::shared_ptr<Delegate> delegate, Weak weak, Step work) {
  if (weak.expired()) co_return;
  delegate->showSpinner();
  std::exception_ptr error;
  try {
    auto working = work();
    co_await std::move(working);
  } catch (...) {
    error = std::current_exception();
  }
  delegate->hideSpinner();
  if (!error) co_return;
  if (auto self = weak.lock()) self->showErrorAlert(error);
}

template <class Delegate>
asio::awaitable<void> AutoFillCoordinator<Delegate>::retryAfterUnlock(Weak weak, Step step) {
  std::exception_ptr error;
  try {
    auto stepping = step();
    co_await std::move(stepping);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  auto self = weak.lock();
  if (!self) co_return;
  HostAppState state;
  bool unreadable = false;
  try {
    auto asking = (*self->host_app_bridge_)->getHostState();
    state = co_await std::move(asking);
  } catch (...) {
    unreadable = true;  // the step's error is the one shown, not this one
  }
  if (unreadable || state.isUnlocked) std::rethrow_exception(error);
  // Locked in the meantime: back to the host-status screen, and the step again from its start.
  self->showHostStatus([weak, step](HostAppState) {
    if (auto again = weak.lock()) again->runRetryingAfterUnlock(step);
  });
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showLogins(bool isRegistration) {
  showHostStatus([weak = weak(), isRegistration](HostAppState state) {
    if (auto self = weak.lock()) self->showLoginList(state, isRegistration);
  });
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showLoginList(HostAppState state, bool isRegistration) {
  if (isRegistration && state.passkeysDisabled) {
    showErrorAlert(std::make_exception_ptr(AutoFillError::passkeysDisabled()));
    return;
  }
  showRootView(makeLoginListScreen([weak = weak(), isRegistration](LoginListResult result) {
    if (auto self = weak.lock()) self->handleListResult(std::move(result), isRegistration);
  }));
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::handleListResult(LoginListResult result, bool isRegistration) {
  if (result) {
    runAction(std::move(*result));
    return;
  }
  try {
    std::rethrow_exception(result.error());
  } catch (const AutoFillError& e) {
    if (e.kind() == AutoFillError::Case::hostLocked) {
      showLogins(isRegistration);
      return;
    }
  } catch (...) {
  }
  showErrorAlert(result.error());
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showHostStatus(std::function<void(HostAppState)> onUnlocked) {
  showRootView(makeHostStatusScreen(UseCaseContainer::shared().openHostApp()(), ContextContainer::shared().hostAppBridge()(),
                                    std::move(onUnlocked), cancelByUserCallback()));
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showConfiguration() {
  showRootView(makeConfigurationScreen(UseCaseContainer::shared().openHostApp()(), foundation::Bundle::main(),
                                       cancelByUserCallback()));
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showRootView(ui::Node view) {
  auto delegate = delegate_.lock();
  if (!delegate) {
    cancelDelegateNotSet();
    return;
  }
  delegate->removeLastChild();
  auto child = delegate->embed(std::move(view));
  delegate->setLastChild(std::move(child));
}

template <class Delegate>
void AutoFillCoordinator<Delegate>::showErrorAlert(std::exception_ptr error) {
  auto delegate = delegate_.lock();
  if (!delegate) {
    cancelDelegateNotSet();
    return;
  }
  const auto& bundle = foundation::Bundle::main();
  delegate->presentErrorAlert(bundle.localizedString("An error occurred"), std::move(error),
                              bundle.localizedString("Cancel"), cancelByUserCallback());
}

}  // namespace AutoFillEngine
