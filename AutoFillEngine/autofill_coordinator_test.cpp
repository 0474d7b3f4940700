/*
 * Drives the coordinator through a table of requests, with test doubles in place of the screens,
 * the host bridge, the two use cases and the extension context. The screen makers defined here
 * show nothing: they record their name and keep the callbacks the coordinator passed in, and
 * Harness::act later calls those callbacks as a user would. For each row a new Harness registers
 * the doubles, queues the scripted host states and outcomes, starts one entry and plays the user's
 * actions, settling the event loop in between. The row then compares how the request ended, which
 * screens were made, whether the spinner is balanced and which alerts appeared.
 */
#include "AutoFillEngine/autofill_coordinator.h"

#include <gtest/gtest.h>

#include <deque>
#include <variant>

#include "AutoFillEngine/fake_coordinator_delegate.h"
#include "AutoFillEngine/fake_host_app_bridge.h"
#include "AutoFillEngine/test_support.h"
#include "platform/authentication_services/recording_extension_context.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine {

// --- the screens, as the coordinator's tests see them: each records what it was given ----------

namespace {
// Holds the callbacks of the latest screens. The host-status and configuration screens share
// onClose, so the one made last owns it, while onUnlocked and onResult stay set after their screen
// has been replaced.
struct ShownScreens {
  // Grows when a screen is made, not when it is embedded. The coordinator builds the node before
  // showRootView looks for the delegate, which is why the rows without a delegate still expect
  // "hostStatus" or "configuration" here.
  std::vector<std::string> trace;
  std::function<void(HostAppState)> onUnlocked;
  std::function<void()> onClose;
  std::function<void(LoginListResult)> onResult;
};
// The screen makers are free functions with no harness to write to, so they share this one static
// record. It outlives a row, and the Harness constructor has to clear it.
ShownScreens& screens() {
  static ShownScreens shown;
  return shown;
}
}  // namespace

// Defined outside the unnamed namespace so that the calls in the coordinator's header link to it;
// the same holds for the two makers below.
ui::Node makeHostStatusScreen(std::shared_ptr<OpenHostAppUseCase>, std::shared_ptr<HostAppBridgeProtocol>,
                              std::function<void(HostAppState)> onUnlocked, std::function<void()> onClose) {
  screens().trace.push_back("hostStatus");
  screens().onUnlocked = std::move(onUnlocked);
  screens().onClose = std::move(onClose);
  return ui::Text("host status");
}

ui::Node makeLoginListScreen(std::function<void(LoginListResult)> onResult) {
  screens().trace.push_back("loginList");
  screens().onResult = std::move(onResult);
  return ui::Text("login list");
}

ui::Node makeConfigurationScreen(std::shared_ptr<OpenHostAppUseCase>, const foundation::Bundle&,
                                 std::function<void()> onClose) {
  screens().trace.push_back("configuration");
  screens().onClose = std::move(onClose);
  return ui::Text("configuration");
}

namespace {

namespace AS = authentication_services;
using AS::testing::RecordingExtensionContext;
using testing::FakeCoordinatorDelegate;
using testing::FakeHostAppBridge;
using Coordinator = AutoFillCoordinator<FakeCoordinatorDelegate>;
using Type = AS::ASCredentialServiceIdentifier::IdentifierType;

// Registered by a namespace-scope initializer, thus before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::EngineTestEnvironment);

// The scripted use case ignores the request it gets, so passing a null record does not cause a
// failure by itself; the row must also script the matching error.
CredentialRequest passwordRequest(std::optional<std::string> record = "s::i") {
  return std::make_shared<AS::ASPasswordCredentialRequest>(std::make_shared<AS::ASPasswordCredentialIdentity>(
      AS::ASCredentialServiceIdentifier{"https://mail.example.com", Type::URL}, "ada", std::move(record)));
}

// Rows and LoginListResult carry errors as exception_ptr, where null can stand for success.
std::exception_ptr error(AutoFillError e) { return std::make_exception_ptr(std::move(e)); }

// HandleCredentialRequest as the rows script it: a password for "ada", or an error.
class ScriptedCredentialRequest final : public HandleCredentialRequestUseCase {
 public:
  // Taken from the front, one per call; an empty queue also gives the password. With {notFound,
  // null} the first run throws and the retry succeeds.
  std::deque<std::exception_ptr> outcomes;  // null: the password
  int calls = 0;
  // Not a coroutine itself: the outcome is taken at the call, and the awaitable from answer()
  // delivers it once awaited. answer() is static and gets the outcome by value, so its frame does
  // not depend on this object.
  asio::awaitable<std::shared_ptr<const AS::ASAuthorizationCredential>> execute(CredentialRequest) override {
    ++calls;
    std::exception_ptr outcome;
    if (!outcomes.empty()) {
      outcome = outcomes.front();
      outcomes.pop_front();
    }
    return answer(outcome);
  }

 private:
  static asio::awaitable<std::shared_ptr<const AS::ASAuthorizationCredential>> answer(std::exception_ptr outcome) {
    // Thrown inside the coroutine, so it comes out at the caller's co_await, where the
    // coordinator's catch blocks receive it as they would a failure of real asynchronous work.
    if (outcome) std::rethrow_exception(outcome);
    co_return std::make_shared<AS::ASPasswordCredential>("ada", "correct horse");
  }
};

// HandleAutoFillAction as the rows script it: the action ends the request as the real one
// would (a password completes, cancel cancels with 1), or throws.
class ScriptedAutoFillAction final : public HandleAutoFillActionUseCase {
 public:
  // One per call, as above; null or an empty queue lets the action end the request.
  std::deque<std::exception_ptr> outcomes;
  std::vector<std::string> actions;
  asio::awaitable<void> execute(AutoFillAction action,
                                std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) override {
    actions.push_back(std::holds_alternative<AutoFillAction::Cancel>(action.value) ? "cancel" : "autofillPassword");
    std::exception_ptr outcome;
    if (!outcomes.empty()) {
      outcome = outcomes.front();
      outcomes.pop_front();
    }
    // The context here is the coordinator's RequestEndingGuard, so an ending made by the action
    // passes through the same guard as the coordinator's own cancellations.
    return answer(std::move(action), std::move(context), outcome);
  }

 private:
  static asio::awaitable<void> answer(AutoFillAction action, std::shared_ptr<AS::ASCredentialProviderExtensionContext> context,
                                      std::exception_ptr outcome) {
    if (outcome) std::rethrow_exception(outcome);
    if (std::holds_alternative<AutoFillAction::Cancel>(action.value)) {
      cancel(*context, AS::ASExtensionError::Code::userCanceled);
    } else {
      context->completeRequestWithSelectedCredential(std::make_shared<AS::ASPasswordCredential>("ada", "pw"), {});
    }
    // The only coroutine keyword in this function; it is what makes the body run when awaited
    // instead of at the call.
    co_return;
  }
};

// The first three fields are in the order in which hostStates() hands them to the bridge. When
// `fails` is set they are not looked at.
struct HostState {
  bool running = false, unlocked = false, passkeysDisabled = false;
  bool fails = false;
};
constexpr HostState kUnlocked{true, true};
constexpr HostState kLocked{true, false};
constexpr HostState kNotRunning{};
constexpr HostState kStateFails{.fails = true};

// One request served by a coordinator over the doubles.
class Harness {
 public:
  // The containers are reset before the doubles are registered, so nothing from an earlier row
  // remains, and the coordinator is built last, when its dependencies already lead to the doubles.
  explicit Harness(bool withDelegate = true)
      : bridge(std::make_shared<FakeHostAppBridge>(clock)),
        credentialRequest(std::make_shared<ScriptedCredentialRequest>()),
        autoFillAction(std::make_shared<ScriptedAutoFillAction>()),
        context(std::make_shared<RecordingExtensionContext>()) {
    screens() = {};
    ContextContainer::shared().manager().resetForTesting();
    UseCaseContainer::shared().manager().resetForTesting();
    // The closures return the same object each time, so whatever the coordinator resolves is the
    // double that the row scripts.
    ContextContainer::shared().hostAppBridge().registerClosure(
        [b = bridge]() -> std::shared_ptr<HostAppBridgeProtocol> { return b; });
    UseCaseContainer::shared().handleCredentialRequest().registerClosure(
        [u = credentialRequest]() -> std::shared_ptr<HandleCredentialRequestUseCase> { return u; });
    UseCaseContainer::shared().handleAutoFillAction().registerClosure(
        [u = autoFillAction]() -> std::shared_ptr<HandleAutoFillActionUseCase> { return u; });
    // Made even for rows without a delegate, because settle() uses its runner and the final checks
    // read its spinner count and alerts.
    delegate = std::make_shared<FakeCoordinatorDelegate>(io, clock);
    coordinator = std::make_shared<Coordinator>(context, io.get_executor());
    if (withDelegate) coordinator->setDelegate(delegate);
  }
  // The coordinator goes first, so a task still queued finds its weak pointer expired when io runs
  // it, while the doubles still exist. The resets then release the closures that hold them.
  ~Harness() {
    coordinator.reset();
    io.run();
    ContextContainer::shared().manager().resetForTesting();
    UseCaseContainer::shared().manager().resetForTesting();
  }

  // Queues one answer per state read. The coordinator reads once when a credential mode starts and
  // again after a failed step. The list and registration modes start without a read, since their
  // first state comes from the host-status screen's callback.
  void hostStates(const std::vector<HostState>& states) {
    for (const auto& s : states) {
      if (s.fails) {
        bridge->hostState.fail(foundation::NSError("NSCocoaErrorDomain", 4101));
      } else {
        bridge->hostState.answer({s.running, s.unlocked, s.passkeysDisabled});
      }
    }
  }
  // co_spawn queues the coordinator's tasks on io, so their effects can be checked only after
  // this.
  void settle() { delegate->runner().settle(); }

  // Runs one user action of a row.
  void act(const std::string& action) {
    auto& s = screens();
    if (action == "unlock" || action == "unlock, passkeys disabled") {
      // A failed assertion returns from act() alone; the row goes on with its next action and its
      // final checks.
      ASSERT_TRUE(s.onUnlocked) << action;
      // The copy keeps the callable alive through the call even if a new host-status screen
      // replaces the stored one.
      auto onUnlocked = s.onUnlocked;
      // In order: running, unlocked, passkeys disabled. Plain "unlock" makes the last one false;
      // "unlock, passkeys disabled" makes it true.
      onUnlocked({true, true, action != "unlock"});
    } else if (action == "close") {
      ASSERT_TRUE(s.onClose) << action;
      s.onClose();
    } else if (action == "close alert") {
      delegate->closeAlert();
    } else if (action == "list: Done") {
      // Done arrives as a successful result holding a cancel action, not through onClose, so the
      // request is ended by the action use case.
      s.onResult(AutoFillAction::cancel());
    } else if (action == "list: a login") {
      // An empty model is enough: the scripted action checks only whether the action is a cancel.
      s.onResult(AutoFillAction::autofillPassword(LoginUiModel{}, std::nullopt));
    } else if (action == "list: host locked") {
      // The one list error that raises no alert: handleListResult shows the host status again,
      // keeping whether this is a registration.
      s.onResult(std::unexpected(error(AutoFillError::hostLocked())));
    } else if (action == "list: item not found") {
      s.onResult(std::unexpected(error(AutoFillError::itemNotFound("s::gone"))));
    } else if (action == "coordinator gone" || action == "coordinator gone at once") {
      // Drops the harness's owning reference; the stored screen callbacks hold the coordinator
      // weakly, so calling them afterwards does nothing.
      coordinator.reset();
    } else {
      FAIL() << "unknown action " << action;
    }
    settle();
  }

  // The screens shown, in order.
  std::vector<std::string> seen() { return screens().trace; }

  // Members are destroyed in reverse order, so io and the clock, declared first, outlive the
  // bridge, delegate and coordinator built on them.
  asio::io_context io;
  dispatch::ManualClock clock;
  std::shared_ptr<FakeHostAppBridge> bridge;
  std::shared_ptr<ScriptedCredentialRequest> credentialRequest;
  std::shared_ptr<ScriptedAutoFillAction> autoFillAction;
  std::shared_ptr<RecordingExtensionContext> context;
  std::shared_ptr<FakeCoordinatorDelegate> delegate;
  std::shared_ptr<Coordinator> coordinator;
};

struct Row {
  const char* name;
  std::function<void(Coordinator&)> start;  // a convenience entry
  // In the order of the coordinator's reads; left empty when the row never gets to one.
  std::vector<HostState> hostStates;
  std::vector<std::exception_ptr> requestOutcomes;  // HandleCredentialRequest; null: a password
  std::vector<std::exception_ptr> actionOutcomes;   // HandleAutoFillAction; null: it ends the request
  std::vector<std::string> user;
  std::string ending;                 // the recording context's outcome; "open" declared open
  std::vector<std::string> screens;   // the screens shown, in order
  // Just the error's description; the check adds the title in front and the button behind.
  std::string alert = {};             // the text of the error alert shown, if one was
  // False leaves the coordinator's delegate unset. A row that sets it must also spell out an empty
  // alert, as the fields are given by position.
  bool delegate = true;
};

using Start = std::function<void(Coordinator&)>;

Start withoutInteraction(std::optional<std::string> record = "s::i") {
  return [record](Coordinator& c) { c.provideCredentialWithoutUserInteraction(passwordRequest(record)); };
}
Start withInteraction() {
  return [](Coordinator& c) { c.prepareInterfaceToProvideCredential(passwordRequest()); };
}
Start list() {
  return [](Coordinator& c) { c.prepareCredentialList({{"https://mail.example.com", Type::URL}}); };
}
// The coordinator moves this request into ContextContainer without reading its fields, so the
// values matter only for building it.
Start registration() {
  return [](Coordinator& c) {
    c.prepareInterfaceForPasskeyRegistration(std::make_shared<AS::ASPasskeyCredentialRequest>(
        std::make_shared<AS::ASPasskeyCredentialIdentity>("shop.example.org", "ada", Bytes{}, Bytes{1}, std::nullopt),
        Bytes(32, 1), "preferred", std::vector<std::int64_t>{-7}, std::nullopt,
        AS::ASCredentialRequestType::passkeyRegistration));
  };
}
Start configuration() {
  return [](Coordinator& c) { c.prepareInterfaceForExtensionConfiguration(); };
}

// The code for `failed`: the host state could not be read, or the mode is not served.
const std::string kCancelled0 = "cancelled ASExtensionErrorDomain 0";
const std::string kCancelled1 = "cancelled ASExtensionErrorDomain 1";
// The code for userInteractionRequired, used for any failure of the mode without interaction once
// the state has been read.
const std::string kCancelled100 = "cancelled ASExtensionErrorDomain 100";
// The delegateNotSet error, bridged to an NSError.
const std::string kDelegateNotSet = "cancelled AutoFillEngine.AutoFillError 9";
const std::string kPassword = "completed password";

TEST(AutoFillCoordinator, DispatchStepsAndFailureTable) {
  const auto noRecord = std::make_exception_ptr(AS::ASExtensionError::error(AS::ASExtensionError::Code::credentialIdentityNotFound));
  const auto notFound = error(AutoFillError::credentialsNotFound("s", "i"));
  // As an example, the row that fails after a lock: the first read says unlocked, so the request
  // runs and throws notFound; the second read says locked, so the host status appears and no alert
  // does; "unlock" runs the step again, which takes the null outcome and completes with a
  // password. Had the second read said unlocked, or failed, notFound would have been shown in an
  // alert.
  const Row kRows[] = {
      {"one-time-code list", [](Coordinator& c) { c.prepareOneTimeCodeCredentialList({{"example.com", Type::domain}}); },
       {}, {}, {}, {}, kCancelled0, {}},
      {"text insertion", [](Coordinator& c) { c.prepareInterfaceForUserChoosingTextToInsert(); }, {}, {}, {}, {},
       kCancelled0, {}},
      {"without interaction: the state cannot be read", withoutInteraction(), {kStateFails}, {}, {}, {},
       kCancelled0, {}},
      {"without interaction: host not running", withoutInteraction(), {kNotRunning}, {}, {}, {},
       kCancelled100, {}},
      {"without interaction: host locked", withoutInteraction(), {kLocked}, {}, {}, {}, kCancelled100, {}},
      {"without interaction: no record identifier", withoutInteraction(std::nullopt), {kUnlocked},
       {noRecord}, {}, {}, kCancelled100, {}},
      {"without interaction: no credentials", withoutInteraction(), {kUnlocked}, {notFound}, {}, {},
       kCancelled100, {}},
      {"without interaction: served", withoutInteraction(), {kUnlocked}, {nullptr}, {}, {}, kPassword, {}},
      {"without interaction needs no delegate", withoutInteraction(), {kUnlocked}, {nullptr}, {}, {},
       kPassword, {}, {}, false},
      {"interaction: the state cannot be read", withInteraction(), {kStateFails}, {}, {}, {}, kCancelled0,
       {}},
      {"interaction: unlocked, served under the spinner", withInteraction(), {kUnlocked}, {nullptr}, {}, {},
       kPassword, {}},
      {"interaction: locked, then unlocked", withInteraction(), {kLocked}, {nullptr}, {}, {"unlock"},
       kPassword, {"hostStatus"}},
      {"interaction: closing the host status", withInteraction(), {kNotRunning}, {}, {}, {"close"},
       kCancelled1, {"hostStatus"}},
      {"interaction: failing while unlocked shows the error", withInteraction(), {kUnlocked, kUnlocked},
       {notFound}, {}, {"close alert"}, kCancelled1, {}, "Credentials not found shareID s, itemID i"},
      {"interaction: failing after a lock comes back to the host status, then runs again", withInteraction(),
       {kUnlocked, kLocked}, {notFound, nullptr}, {}, {"unlock"}, kPassword, {"hostStatus"}},
      {"interaction: failing, then the state fails too: the step's error", withInteraction(),
       {kUnlocked, kStateFails}, {notFound}, {}, {"close alert"}, kCancelled1, {},
       "Credentials not found shareID s, itemID i"},
      {"interaction without a delegate", withInteraction(), {kUnlocked}, {nullptr}, {}, {},
       kDelegateNotSet, {}, {}, false},
      {"list: Done", list(), {}, {}, {nullptr}, {"unlock", "list: Done"}, kCancelled1, {"hostStatus", "loginList"}},
      {"list: a login", list(), {}, {}, {nullptr}, {"unlock", "list: a login"}, kPassword, {"hostStatus", "loginList"}},
      {"list: host locked brings the host status back, then a new list", list(), {}, {}, {nullptr},
       {"unlock", "list: host locked", "unlock", "list: Done"}, kCancelled1,
       {"hostStatus", "loginList", "hostStatus", "loginList"}},
      {"list: another failure shows the error", list(), {}, {}, {}, {"unlock", "list: item not found", "close alert"},
       kCancelled1, {"hostStatus", "loginList"}, "Item not found for combined ID s::gone"},
      {"list: the action fails while unlocked", list(), {kUnlocked}, {}, {notFound}, {"unlock", "list: a login", "close alert"},
       kCancelled1, {"hostStatus", "loginList"}, "Credentials not found shareID s, itemID i"},
      {"list: the action fails after a lock, and runs again", list(), {kLocked}, {}, {notFound, nullptr},
       {"unlock", "list: a login", "unlock"}, kPassword, {"hostStatus", "loginList", "hostStatus"}},
      {"list without a delegate", list(), {}, {}, {}, {}, kDelegateNotSet, {"hostStatus"}, {}, false},
      {"registration: passkeys disabled, no list", registration(), {}, {}, {}, {"unlock, passkeys disabled", "close alert"},
       kCancelled1, {"hostStatus"}, "Your organization does not allow saving passkeys."},
      {"registration: host locked, then disabled on the next unlock", registration(), {}, {}, {},
       {"unlock", "list: host locked", "unlock, passkeys disabled", "close alert"}, kCancelled1,
       {"hostStatus", "loginList", "hostStatus"}, "Your organization does not allow saving passkeys."},
      {"configuration: closed", configuration(), {}, {}, {}, {"close"}, kCancelled1,
       {"configuration"}},
      {"configuration without a delegate", configuration(), {}, {}, {}, {}, kDelegateNotSet,
       {"configuration"}, {}, false},
      {"the coordinator gone before the host answers", withInteraction(), {kLocked}, {}, {},
       {"coordinator gone at once"}, "open", {}},
      {"the coordinator gone under the host status", withInteraction(), {kLocked}, {}, {},
       {"coordinator gone", "unlock", "close"}, "open", {"hostStatus"}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    Harness h(row.delegate);
    // Everything is scripted before the start, because some modes act before the entry returns.
    h.hostStates(row.hostStates);
    h.credentialRequest->outcomes.assign(row.requestOutcomes.begin(), row.requestOutcomes.end());
    h.autoFillAction->outcomes.assign(row.actionOutcomes.begin(), row.actionOutcomes.end());
    // For rows whose coordinator is gone before anything ends the request.
    if (row.ending == "open") h.context->expectOpen();
    row.start(*h.coordinator);
    // A row that drops the coordinator first does so before its task gets to run.
    if (row.user.empty() || row.user.front() != "coordinator gone at once") h.settle();
    // Each action settles before the next, so a screen it leads to has stored its callbacks by
    // then.
    for (const auto& action : row.user) h.act(action);
    EXPECT_EQ(h.context->outcome(), row.ending);
    EXPECT_EQ(h.seen(), row.screens);
    EXPECT_EQ(h.delegate->spinners, 0) << "spinner shows and hides pair";
    // Compares the whole list, so a second alert fails the row as well as a missing one.
    EXPECT_EQ(h.delegate->alerts,
              row.alert.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{"An error occurred: " + row.alert + " [Cancel]"});
  }
}

}  // namespace
}  // namespace AutoFillEngine
