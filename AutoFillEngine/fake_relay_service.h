#pragma once

// Test double: a relay service inside the test process, listening under the service's name in
// the test's private runtime directory. It accepts (or refuses) every connection, exports the
// service protocol, and answers each message as the test scripts it (on the transport's
// thread); an unscripted message is never answered. `dropConnections()` ends the service's side
// of every accepted connection, so a client waiting on it sees its peer vanish (4097).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/protocols.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/test_service.h"

namespace AutoFillEngine::testing {

class FakeRelayService final : public xpc::ListenerDelegate, public std::enable_shared_from_this<FakeRelayService> {
 public:
  struct Script {
    std::function<void(Core::HostStateReply)> getHostState;
    std::function<void(Core::TextReply)> requestItems;
    std::function<void(std::string, std::string, Core::TextReply)> requestCredentials;
    std::function<void(std::string, std::string, Core::TextReply)> requestItemIcon;
    std::function<void(std::string, std::string, std::optional<std::string>)> notifyItemAutofilled;
    std::function<void(std::string, std::string, Core::Passkey, Core::FlagReply)> notifyPasskeyCreated;
  };

  // Listens under Core::kXPCServiceName (the runtime directory must be set first).
  static std::shared_ptr<FakeRelayService> start(Script script, bool accept = true);
  ~FakeRelayService() override;

  bool listenerShouldAcceptNewConnection(xpc::Listener& listener, const std::shared_ptr<xpc::Connection>& connection) override;
  void dropConnections();
  // Stops listening and removes the socket.
  void stop();

  const Script& script() const { return script_; }
  xpc::testing::Events events;  // "accepted", "refused", and one event per message received

 private:
  Script script_;
  bool accept_ = true;
  std::shared_ptr<xpc::Listener> listener_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<xpc::Connection>> connections_;
};

}  // namespace AutoFillEngine::testing
