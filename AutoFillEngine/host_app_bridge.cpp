#include "AutoFillEngine/host_app_bridge.h"

#include <asio/this_coro.hpp>

#include <charconv>
#include <mutex>
#include <type_traits>

#include "AutoFillEngine/bridge_mappings.h"
#include "AutoFillEngine/errors.h"
#include "Core/service_identity.h"
#include "platform/dispatch/continuation.h"
#include "platform/log/logger.h"
#include "platform/xpc/connection.h"

namespace AutoFillEngine {
namespace {

// Never destroyed: the transport's thread may log while statics are torn down.
const oslog::Logger& bridgeLog() {
  static const auto* logger = new oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-extension");
  return *logger;
}

std::string secondsText(double seconds) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
  return std::string(buffer, end);
}

// Which path ends a call: the first to claim resumes the caller; `completedNormally` tells the
// invalidation handler whether that was a reply.
struct CallState {
  std::mutex lock;
  bool resumed = false;
  bool completedNormally = false;

  bool claimResume(bool normally) {
    std::lock_guard guard(lock);
    if (resumed) return false;
    resumed = true;
    completedNormally = normally;
    return true;
  }
  void markFailed() {
    std::lock_guard guard(lock);
    completedNormally = false;
  }
  bool endedNormally() {
    std::lock_guard guard(lock);
    return completedNormally;
  }
};

// One call's paths to its end. The connection is held weakly (the call's frame keeps it while
// the call runs, so no handler keeps its own connection alive); the path that wins the claim
// holds it strongly until it has invalidated it, since the resumed caller may end the frame.
template <class T>
struct Call {
  std::shared_ptr<CallState> state;
  dispatch::Continuation<T> continuation;
  std::weak_ptr<ServiceConnection> connection;

  void fail(std::exception_ptr error) {
    auto strong = connection.lock();
    if (!state->claimResume(false)) return;
    continuation.resumeThrowing(std::move(error));
    if (strong) strong->invalidate();
  }
  // The reply path: maps the reply and resumes with the value or the mapping's error.
  template <class Map>
  void reply(Map map) {
    auto strong = connection.lock();
    if (!state->claimResume(true)) return;  // a late reply is dropped
    try {
      if constexpr (std::is_void_v<T>) {
        map();
        continuation.resume();
      } else {
        continuation.resume(map());
      }
    } catch (...) {
      continuation.resumeThrowing(std::current_exception());
    }
    if (strong) strong->invalidate();
  }
  // For a call that waits for nothing: claimed before it started, so it ends normally here
  // whatever the transport reported meanwhile.
  void completeClaimed() {
    auto strong = connection.lock();
    if constexpr (std::is_void_v<T>) continuation.resume();
    if (strong) strong->invalidate();
  }
  void failClaimed(std::exception_ptr error) {
    auto strong = connection.lock();
    state->markFailed();
    continuation.resumeThrowing(std::move(error));
    if (strong) strong->invalidate();
  }
  // The time limit's path.
  void timeOut(double timeLimit) {
    auto strong = connection.lock();
    if (!state->claimResume(false)) return;
    const std::string seconds = secondsText(timeLimit);
    bridgeLog().error("[XPC] No reply within %{public}@ seconds", seconds);
    continuation.resumeThrowing(foundation::NSError(
        std::string(xpc::NSCocoaErrorDomain), xpc::NSXPCConnectionInterrupted,
        {{std::string(foundation::NSLocalizedDescriptionKey),
          "No reply from " + std::string(Core::kXPCServiceName) + " within " + seconds + " seconds."}}));
    if (strong) strong->invalidate();
  }
};

template <class T, class Send>
asio::awaitable<T> runCall(ServiceConnector& connector, dispatch::Clock& clock, double timeLimit, bool waitsForReply,
                           Send send) {
  bridgeLog().info("[XPC] Opening connection with machServiceName: %{public}@", Core::kXPCServiceName);
  std::shared_ptr<ServiceConnection> connection = connector.open();
  auto state = std::make_shared<CallState>();
  // A call that waits for nothing is claimed before the transport can report anything, so a
  // failure to reach the service, however early, only shows in the log.
  if (!waitsForReply) state->claimResume(true);
  connection->setInterruptionHandler([] { bridgeLog().error("[XPC] Connection interrupted"); });
  connection->setInvalidationHandler([state] {
    if (state->endedNormally()) {
      bridgeLog().info("[XPC] Connection closed");
    } else {
      bridgeLog().error("[XPC] Connection invalidated unexpectedly");
    }
  });
  connection->resume();
  auto executor = co_await asio::this_coro::executor;
  dispatch::Timer timer;
  auto body = [&](dispatch::Continuation<T> continuation) {
    Call<T> call{state, continuation, connection};
    auto proxy = connection->serviceProxy([call](const foundation::NSError& error) mutable {
      bridgeLog().error("[XPC] Proxy error: %{public}@", error.localizedDescription());
      call.fail(std::make_exception_ptr(error));
    });
    if (!proxy) {
      bridgeLog().error("[XPC] Protocol cast failed");
      auto error = std::make_exception_ptr(AutoFillError::xpcProtocolCastFailed());
      if (waitsForReply) {
        call.fail(error);
      } else {
        call.failClaimed(error);
      }
      return;
    }
    if (!waitsForReply) {
      send(*proxy, call);
      call.completeClaimed();
      return;
    }
    timer = dispatch::after(clock, dispatch::seconds(timeLimit), executor,
                            [call, timeLimit]() mutable { call.timeOut(timeLimit); });
    send(*proxy, std::move(call));
  };
  try {
    if constexpr (std::is_void_v<T>) {
      co_await dispatch::withContinuation<void>(body);
      timer.cancel();
    } else {
      T value = co_await dispatch::withContinuation<T>(body);
      timer.cancel();
      co_return value;
    }
  } catch (...) {
    timer.cancel();
    // The caller was cancelled, or every path was dropped: the call ends here.
    if (state->claimResume(false)) connection->invalidate();
    throw;
  }
}

bool isConnectionGone(const foundation::NSError& error) {
  return error.domain() == xpc::NSCocoaErrorDomain &&
         (error.code() == xpc::NSXPCConnectionInterrupted || error.code() == xpc::NSXPCConnectionInvalid);
}

}  // namespace

// Each call's awaitable is made before it is awaited: g++ 12 miscompiles a lambda that captures
// by value, or a braced aggregate, written as an argument inside a co_await expression.

HostAppBridge::HostAppBridge(dispatch::Clock& clock, double replyTimeLimit, std::shared_ptr<ServiceConnector> connector)
    : clock_(clock), reply_time_limit_(replyTimeLimit), connector_(std::move(connector)) {}

asio::awaitable<HostAppState> HostAppBridge::getHostState() {
  auto connector = connector_;
  try {
    auto call = runCall<HostAppState>(
        *connector, clock_, reply_time_limit_, true, [](Core::KeltoXPCServiceProtocol& proxy, Call<HostAppState> call) {
          proxy.getHostState([call](bool running, bool unlocked, bool passkeysDisabled) mutable {
            call.reply([&] { return HostAppState{running, unlocked, passkeysDisabled}; });
          });
        });
    co_return co_await std::move(call);
  } catch (const foundation::NSError& error) {
    if (!isConnectionGone(error)) throw;
  }
  co_return HostAppState{};
}

asio::awaitable<std::vector<Core::BridgedLogin>> HostAppBridge::requestLoginItems() {
  auto connector = connector_;
  auto call = runCall<std::vector<Core::BridgedLogin>>(
      *connector, clock_, reply_time_limit_, true,
      [](Core::KeltoXPCServiceProtocol& proxy, Call<std::vector<Core::BridgedLogin>> call) {
        proxy.requestItems([call](std::optional<std::string> text) mutable { call.reply([&] { return mapLoginItems(text); }); });
      });
  co_return co_await std::move(call);
}

asio::awaitable<Core::BridgedCredentials> HostAppBridge::requestCredentials(std::string combinedId) {
  auto parts = splitCombinedId(combinedId);
  if (parts.size() != 2) throw AutoFillError::unknownCombinedId(combinedId);
  auto connector = connector_;
  auto call = runCall<Core::BridgedCredentials>(
      *connector, clock_, reply_time_limit_, true,
      [shareId = parts[0], itemId = parts[1]](Core::KeltoXPCServiceProtocol& proxy, Call<Core::BridgedCredentials> call) {
        proxy.requestCredentials(shareId, itemId, [call, shareId, itemId](std::optional<std::string> text) mutable {
          call.reply([&] { return mapCredentials(shareId, itemId, text); });
        });
      });
  co_return co_await std::move(call);
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> HostAppBridge::getFavIcon(std::string shareId, std::string itemId) {
  auto connector = connector_;
  auto call = runCall<std::optional<std::vector<std::uint8_t>>>(
      *connector, clock_, reply_time_limit_, true,
      [shareId, itemId](Core::KeltoXPCServiceProtocol& proxy, Call<std::optional<std::vector<std::uint8_t>>> call) {
        proxy.requestItemIcon(shareId, itemId, [call, shareId, itemId](std::optional<std::string> text) mutable {
          call.reply([&] { return mapFavIcon(shareId, itemId, text); });
        });
      });
  co_return co_await std::move(call);
}

asio::awaitable<void> HostAppBridge::notifyItemAutofilled(std::string shareId, std::string itemId,
                                                          std::optional<std::string> url) {
  auto connector = connector_;
  auto call = runCall<void>(*connector, clock_, reply_time_limit_, false,
                         [&](Core::KeltoXPCServiceProtocol& proxy, Call<void>) {
                           proxy.notifyItemAutofilled(shareId, itemId, url);
                         });
  co_await std::move(call);
}

asio::awaitable<bool> HostAppBridge::notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey) {
  auto connector = connector_;
  auto call = runCall<bool>(*connector, clock_, reply_time_limit_, true,
                                   [&](Core::KeltoXPCServiceProtocol& proxy, Call<bool> call) {
                                     proxy.notifyPasskeyCreated(shareId, itemId, passkey, [call](bool handled) mutable {
                                       call.reply([&] { return handled; });
                                     });
                                   });
  co_return co_await std::move(call);
}

}  // namespace AutoFillEngine
