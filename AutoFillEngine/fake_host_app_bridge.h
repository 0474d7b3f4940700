#pragma once

// The engine's one fake of the host bridge, for tests and the preview tool. Each operation has
// a script: answers (values or errors) taken one per call in order, the last one repeating
// (an empty script answers the type's empty value: all flags false, no logins, empty
// credentials, no icon, false), an optional delay on the bridge's dispatch::Clock before each
// answer, and a record of every call's arguments.
//
//   FakeHostAppBridge bridge(manualClock);
//   bridge.hostState.answer({true, true, false});
//   bridge.credentials.fail(AutoFillError::credentialsNotFound("s", "i"));
//   bridge.credentials.setDelay(std::chrono::seconds(2));
//   ... bridge.credentials.calls()  // {"s::i", ...}

#include <asio/awaitable.hpp>

#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "AutoFillEngine/host_app_bridge.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine::testing {

template <class T, class Arguments>
class Script {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  // Adds an answer (or an error) to the script.
  void answer(Value value = {}) { push(Outcome(std::move(value))); }
  template <class E>
  void fail(E error) {
    push(Outcome(std::make_exception_ptr(std::move(error))));
  }
  void failWith(std::exception_ptr error) { push(Outcome(std::move(error))); }
  // Drops the answers given so far.
  void clear() {
    std::lock_guard lock(mutex_);
    outcomes_.clear();
  }
  // Waits this long on the clock before each answer.
  void setDelay(dispatch::Duration delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  std::vector<Arguments> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // The bridge's side: records the call, then waits and answers. (Recording happens before
  // any coroutine frame is made, so the arguments are never a coroutine's parameter.)
  asio::awaitable<Value> run(const Arguments& arguments, dispatch::Clock& clock) {
    dispatch::Duration delay;
    Outcome outcome;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(arguments);
      delay = delay_;
      if (!outcomes_.empty()) {
        outcome = outcomes_.front();
        if (outcomes_.size() > 1) outcomes_.pop_front();
      }
    }
    return answer(std::move(outcome), delay, clock);
  }

 private:
  using Outcome = std::variant<Value, std::exception_ptr>;
  static asio::awaitable<Value> answer(Outcome outcome, dispatch::Duration delay, dispatch::Clock& clock) {
    if (delay > dispatch::Duration::zero()) co_await dispatch::async_sleep(clock, delay);
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    co_return std::get<Value>(outcome);
  }
  void push(Outcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }
  mutable std::mutex mutex_;
  std::deque<Outcome> outcomes_;
  dispatch::Duration delay_{};
  std::vector<Arguments> calls_;
};

struct FavIconCall {
  std::string shareId;
  std::string itemId;
  friend bool operator==(const FavIconCall&, const FavIconCall&) = default;
};

struct ItemAutofilledCall {
  std::string shareId;
  std::string itemId;
  std::optional<std::string> url;
  friend bool operator==(const ItemAutofilledCall&, const ItemAutofilledCall&) = default;
};

struct PasskeyCreatedCall {
  std::string shareId;
  std::string itemId;
  Core::Passkey passkey;
  friend bool operator==(const PasskeyCreatedCall&, const PasskeyCreatedCall&) = default;
};

class FakeHostAppBridge final : public HostAppBridgeProtocol {
 public:
  // `clock` (which must outlive the bridge) times the delays.
  explicit FakeHostAppBridge(dispatch::Clock& clock = dispatch::system_clock()) : clock_(clock) {}

  Script<HostAppState, std::tuple<>> hostState;
  Script<std::vector<Core::BridgedLogin>, std::tuple<>> loginItems;
  Script<Core::BridgedCredentials, std::string> credentials;  // arguments: the combined identifier
  Script<std::optional<std::vector<std::uint8_t>>, FavIconCall> favIcon;
  Script<void, ItemAutofilledCall> itemAutofilled;
  Script<bool, PasskeyCreatedCall> passkeyCreated;

  asio::awaitable<HostAppState> getHostState() override { return hostState.run({}, clock_); }
  asio::awaitable<std::vector<Core::BridgedLogin>> requestLoginItems() override { return loginItems.run({}, clock_); }
  asio::awaitable<Core::BridgedCredentials> requestCredentials(std::string combinedId) override {
    return credentials.run(combinedId, clock_);
  }
  asio::awaitable<std::optional<std::vector<std::uint8_t>>> getFavIcon(std::string shareId, std::string itemId) override {
    return favIcon.run(FavIconCall{std::move(shareId), std::move(itemId)}, clock_);
  }
  asio::awaitable<void> notifyItemAutofilled(std::string shareId, std::string itemId,
                                             std::optional<std::string> url) override {
    return voidOf(itemAutofilled.run(ItemAutofilledCall{std::move(shareId), std::move(itemId), std::move(url)}, clock_));
  }
  asio::awaitable<bool> notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey) override {
    return passkeyCreated.run(PasskeyCreatedCall{std::move(shareId), std::move(itemId), std::move(passkey)}, clock_);
  }

 private:
  static asio::awaitable<void> voidOf(asio::awaitable<std::monostate> work) { co_await std::move(work); }
  dispatch::Clock& clock_;
};

}  // namespace AutoFillEngine::testing
