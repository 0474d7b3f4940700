#pragma once

// Test doubles for the transport: a small protocol, a service that exports it, and helpers to
// wait for events from other threads.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/xpc/connection.h"

namespace xpc::testing {

// 0 echo:withReply: (text) -> (optional text); 1 notify:flag: (optional text, flag);
// 2 hold:withReply: (text) -> (flag), answered only by the test.
const ProtocolDescriptor& echoProtocol();
inline constexpr std::size_t kEcho = 0, kNotify = 1, kHold = 2;

// Collects events from any thread; `waitFor` blocks until a condition holds (or 10 s pass).
class Events {
 public:
  void add(std::string event);
  std::vector<std::string> all() const;
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done) const;
  bool waitForCount(std::size_t n) const {
    return waitFor([n](const auto& e) { return e.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
};

// The exported object: echoes, records notifications, keeps held replies for the test.
class EchoService : public ExportedObject {
 public:
  void invoke(Invocation invocation) override;
  Events events;
  std::vector<ReplyBlock> held() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ReplyBlock> held_;
};

// A listener for `name` whose delegate accepts (or refuses) every connection, pins
// `requirement` when given, exports an EchoService per connection and remembers them.
class TestService : public ListenerDelegate, public std::enable_shared_from_this<TestService> {
 public:
  static std::shared_ptr<TestService> start(const std::string& name, bool accept = true,
                                            std::optional<std::string> requirement = std::nullopt);
  ~TestService() override;
  bool listenerShouldAcceptNewConnection(Listener& listener, const std::shared_ptr<Connection>& connection) override;

  // The service object of the index-th accepted connection, waiting up to 10 s for it.
  std::shared_ptr<EchoService> service(std::size_t index) const;
  std::shared_ptr<Connection> connection(std::size_t index) const;
  Events events;  // "accepted pid <n>", "refused", "invalidated <index>"

 private:
  std::shared_ptr<Listener> listener_;
  bool accept_ = true;
  std::optional<std::string> requirement_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EchoService>> services_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

// A private runtime directory for this test process (KELTO_RUNTIME_DIR), removed at exit.
void usePrivateRuntimeDirectory();

// The requirement text for the signed test program (or another identifier).
std::string testRequirement(const std::string& identifier = "com.example.xpc-test");

}  // namespace xpc::testing
