#pragma once

// A connection for the host bridge's seam that the test drives: it records what the bridge did
// (handlers set, resumed, proxy taken, one message with its arguments, invalidated) and holds
// the message's reply and the proxy's error handler, so that the test calls them, and the
// interruption handler, in any order it likes. `invalidate()` runs the invalidation handler at
// once (the first time), as the transport does after a call ends.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/service_connection.h"

namespace AutoFillEngine::testing {

class FakeServiceConnection final : public ServiceConnection,
                                    public Core::KeltoXPCServiceProtocol,
                                    public std::enable_shared_from_this<FakeServiceConnection> {
 public:
  // The proxy does not answer the service protocol.
  bool castFails = false;

  // "resume", "proxy", "send <message>", "invalidate", in order.
  std::vector<std::string> events() const;
  bool invalidated() const;

  // What the bridge sent.
  std::string sentShareId, sentItemId;
  std::optional<std::string> sentUrl;
  Core::Passkey sentPasskey;

  // The held reply of the message sent (empty until sent).
  Core::HostStateReply hostStateReply;
  Core::TextReply textReply;  // items, credentials or icon
  Core::FlagReply flagReply;  // passkey notification

  // Calls the proxy's error handler, the interruption handler.
  void proxyError(const foundation::NSError& error);
  void interrupt();

  // ServiceConnection
  void setInterruptionHandler(std::function<void()> handler) override;
  void setInvalidationHandler(std::function<void()> handler) override;
  void resume() override;
  std::shared_ptr<Core::KeltoXPCServiceProtocol> serviceProxy(
      std::function<void(const foundation::NSError&)> errorHandler) override;
  void invalidate() override;

  // KeltoXPCServiceProtocol: records the message and holds its reply.
  void registerHost(Core::Reply) override { record("registerHost"); }
  void notifyHostState(bool, bool) override { record("notifyHostState"); }
  void getHostState(Core::HostStateReply reply) override;
  void requestItems(Core::TextReply reply) override;
  void deliverItems(std::string, std::optional<std::string>) override { record("deliverItems"); }
  void requestCredentials(std::string shareId, std::string itemId, Core::TextReply reply) override;
  void deliverCredentials(std::string, std::optional<std::string>) override { record("deliverCredentials"); }
  void requestItemIcon(std::string shareId, std::string itemId, Core::TextReply reply) override;
  void deliverItemIcon(std::string, std::optional<std::string>) override { record("deliverItemIcon"); }
  void notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) override;
  void notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey, Core::FlagReply reply) override;
  void deliverPasskeyCreationResult(std::string, bool) override { record("deliverPasskeyCreationResult"); }

 private:
  void record(std::string event);
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::function<void()> interruption_, invalidation_;
  std::function<void(const foundation::NSError&)> error_handler_;
  bool invalidated_ = false;
};

// Hands out FakeServiceConnections and keeps them for the test.
class FakeServiceConnector final : public ServiceConnector {
 public:
  // Applied to each new connection before the bridge sees it.
  std::function<void(FakeServiceConnection&)> configure;
  std::shared_ptr<ServiceConnection> open() override;
  std::vector<std::shared_ptr<FakeServiceConnection>> opened() const;
  std::shared_ptr<FakeServiceConnection> last() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeServiceConnection>> opened_;
};

}  // namespace AutoFillEngine::testing
