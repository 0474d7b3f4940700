#pragma once

// The extension's only client of the relay service. Each operation opens its own connection
// to the service (by name, pinned to the service's signature), sends one message, turns the
// reply into the engine's values and closes the connection. A call ends exactly once, by the
// first of: the reply, a proxy error, a failed protocol cast, or the reply time limit (10 s by
// default, above the service's own 5 s for a relayed request, so a hung service cannot keep a
// request open forever). Nothing is kept between calls; the log shows no reply text.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/models.h"
#include "AutoFillEngine/service_connection.h"
#include "Core/records.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine {

class HostAppBridgeProtocol {
 public:
  virtual ~HostAppBridgeProtocol() = default;
  // The host's flags; all false when the connection was interrupted (4097) or is invalid (4099)
  // (no service, refused, gone, no reply in time); any other failure is thrown.
  virtual asio::awaitable<HostAppState> getHostState() = 0;
  // The logins the host offers, in its order; none for a reply without text.
  virtual asio::awaitable<std::vector<Core::BridgedLogin>> requestLoginItems() = 0;
  // One item's secrets; unknownCombinedId (before connecting) for a text that does not split
  // into exactly two parts at "::"; credentialsNotFound for a reply without text.
  virtual asio::awaitable<Core::BridgedCredentials> requestCredentials(std::string combinedId) = 0;
  // The item's icon bytes; none for a reply without text.
  virtual asio::awaitable<std::optional<std::vector<std::uint8_t>>> getFavIcon(std::string shareId,
                                                                               std::string itemId) = 0;
  // Hands the notification to the connection and returns without waiting for anything.
  virtual asio::awaitable<void> notifyItemAutofilled(std::string shareId, std::string itemId,
                                                     std::optional<std::string> url) = 0;
  // Whether the host handled (stored) the new passkey.
  virtual asio::awaitable<bool> notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey) = 0;
};

class HostAppBridge final : public HostAppBridgeProtocol {
 public:
  static constexpr double kReplyTimeLimit = 10.0;

  // A bridge whose waiting calls end after `replyTimeLimit` seconds on `clock` (which must
  // outlive it), over connections from `connector`.
  explicit HostAppBridge(dispatch::Clock& clock = dispatch::system_clock(), double replyTimeLimit = kReplyTimeLimit,
                         std::shared_ptr<ServiceConnector> connector = relayServiceConnector());

  asio::awaitable<HostAppState> getHostState() override;
  asio::awaitable<std::vector<Core::BridgedLogin>> requestLoginItems() override;
  asio::awaitable<Core::BridgedCredentials> requestCredentials(std::string combinedId) override;
  asio::awaitable<std::optional<std::vector<std::uint8_t>>> getFavIcon(std::string shareId, std::string itemId) override;
  asio::awaitable<void> notifyItemAutofilled(std::string shareId, std::string itemId,
                                             std::optional<std::string> url) override;
  asio::awaitable<bool> notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey) override;

 private:
  dispatch::Clock& clock_;
  double reply_time_limit_;
  std::shared_ptr<ServiceConnector> connector_;
};

}  // namespace AutoFillEngine
