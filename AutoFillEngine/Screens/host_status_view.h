#pragma once

// The screen an interactive request shows until the host application runs unlocked: it asks the
// host's state at once and then 2 seconds after each answer, shows why the extension cannot go
// on (not running, locked, or the query's error), and hands the unlocked state to its creator.
// The user can close it or open the host application. Main actor only.

#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <variant>

#include "AutoFillEngine/core_use_cases.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/models.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct HostStatusView {
  struct Status {
    struct Error {
      std::exception_ptr error;
      std::string description;  // its localised description
    };
    struct Checking {};
    struct NotRunning {};
    struct Locked {};
    std::variant<Error, Checking, NotRunning, Locked> value = Checking{};

    static Status error(std::exception_ptr error);
    static Status checking() { return {Checking{}}; }
    static Status notRunning() { return {NotRunning{}}; }
    static Status locked() { return {Locked{}}; }

    // The same case; two errors are equal when their localised descriptions are.
    friend bool operator==(const Status& a, const Status& b);
  };

  // Shown, it asks `hostAppBridge` for the host's state until an answer says running and
  // unlocked, which it passes to `onUnlocked` (once a showing) before it stops asking; "Close"
  // calls `onClose` and "Open Murvane Kelto" runs `openHostApp`, neither changing the screen.
  ui::State<Status> status{Status::checking()};
  std::shared_ptr<OpenHostAppUseCase> openHostApp;
  std::shared_ptr<HostAppBridgeProtocol> hostAppBridge;
  std::function<void(const HostAppState&)> onUnlocked;
  std::function<void()> onClose;
  ui::Environment environment{};

  auto properties() { return std::tie(status, environment); }
  ui::Node body() const;

  // The query loop: it tests for cancellation before each query and pauses 2 seconds on the
  // environment's clock after each answer that is not running and unlocked.
  asio::awaitable<void> checkHostState() const;

  static constexpr auto kPause = std::chrono::seconds(2);
};

}  // namespace AutoFillEngine
