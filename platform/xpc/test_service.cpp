/*
 * Runs a small echo service inside the test process and lets tests watch it. TestService::start
 * opens a listener with the new object as its delegate; each accepted connection gets its own
 * EchoService, whose invoke records an event and then answers, stays silent or stores the reply
 * for the test. Events carries these records between threads, and its waits are what tests
 * synchronise on. Services and connections share one index, the order of acceptance.
 */
#include "platform/xpc/test_service.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace xpc::testing {

const ProtocolDescriptor& echoProtocol() {
  // The order of the entries must match kEcho, kNotify and kHold, because invoke switches on the
  // method's index.
  static const ProtocolDescriptor& protocol = *new ProtocolDescriptor{  // outlives the transport thread
      "EchoProtocol",
      {
          {"echo:withReply:", "echo(_:withReply:)", {ArgKind::Text}, std::vector<ArgKind>{ArgKind::OptionalText}},
          {"notify:flag:", "notify(_:flag:)", {ArgKind::OptionalText, ArgKind::Flag}, std::nullopt},
          {"hold:withReply:", "hold(_:withReply:)", {ArgKind::Text}, std::vector<ArgKind>{ArgKind::Flag}},
      }};
  return protocol;
}

void Events::add(std::string event) {
  // Notified under the lock: a waiter that returns may destroy the events right away.
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

std::vector<std::string> Events::all() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Returns what `done` last said, so false means the time ran out. `done` runs with mutex_ held and
// must not call add or all on the same object, which would deadlock.
bool Events::waitFor(const std::function<bool(const std::vector<std::string>&)>& done) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(events_); });
}

void EchoService::invoke(Invocation invocation) {
  auto text = [&](std::size_t i) {
    const auto& v = std::get<std::optional<std::string>>(invocation.arguments[i]);
    return v ? *v : std::string("<nil>");
  };
  switch (invocation.method) {
    case kEcho:
      events.add("echo " + text(0));
      // The text "nil" asks for an absent reply, so a test can get both outcomes: "abc" comes back
      // as "abc", "nil" as nullopt.
      invocation.reply({std::optional<std::string>(text(0) == "nil" ? std::nullopt : std::optional<std::string>(text(0)))});
      break;
    case kNotify:
      events.add("notify " + text(0) + " " + (std::get<bool>(invocation.arguments[1]) ? "true" : "false"));
      break;
    case kHold: {
      std::lock_guard lock(mutex_);
      // Stored before the event is added, so a test woken by "hold ..." already finds the reply in
      // held().
      held_.push_back(invocation.reply);
      events.add("hold " + text(0));
      break;
    }
  }
}

std::vector<ReplyBlock> EchoService::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::shared_ptr<TestService> TestService::start(const std::string& name, bool accept,
                                                std::optional<std::string> requirement) {
  auto service = std::make_shared<TestService>();
  // Both settings are in place before resume, so the delegate finds them when the first connection
  // arrives.
  service->accept_ = accept;
  service->requirement_ = std::move(requirement);
  auto listener = Listener::serviceListener(name);
  if (!listener) throw std::runtime_error(listener.error());
  service->listener_ = *listener;
  service->listener_->setDelegate(service);
  service->listener_->resume();
  return service;
}

TestService::~TestService() {
  // listener_ is null when start threw because the listener could not be made.
  if (listener_) listener_->invalidate();
  for (auto& c : connections_) c->invalidate();
}

bool TestService::listenerShouldAcceptNewConnection(Listener&, const std::shared_ptr<Connection>& connection) {
  if (!accept_) {
    events.add("refused");
    return false;
  }
  auto service = std::make_shared<EchoService>();
  std::size_t index;
  {
    // Both lists grow under one lock, so an index means the same connection in each. The lock must
    // be released before events.add below: service() takes mutex_ while holding the lock of
    // events, and the opposite order could deadlock.
    std::lock_guard lock(mutex_);
    index = services_.size();
    services_.push_back(service);
    connections_.push_back(connection);
  }
  if (requirement_) connection->setCodeSigningRequirement(*requirement_);
  connection->setExportedInterface(Interface::withProtocol(echoProtocol()));
  connection->setExportedObject(service);
  // A strong pointer here could keep the service alive through its own connections_, and the
  // destructor would never run.
  connection->setInvalidationHandler([weak = weak_from_this(), index] {
    if (auto self = weak.lock()) self->events.add("invalidated " + std::to_string(index));
  });
  // Added after the lists are filled, because this event is what wakes a waiter in service() to
  // look again.
  events.add("accepted pid " + std::to_string(connection->processIdentifier()));
  connection->resume();
  return true;
}

std::shared_ptr<EchoService> TestService::service(std::size_t index) const {
  events.waitFor([&](const auto&) {
    std::lock_guard lock(mutex_);
    return index < services_.size();
  });
  std::lock_guard lock(mutex_);
  // Null when the wait ran out before that connection was accepted.
  return index < services_.size() ? services_[index] : nullptr;
}

std::shared_ptr<Connection> TestService::connection(std::size_t index) const {
  // Called only for its wait; connections_ is filled together with services_.
  service(index);
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index] : nullptr;
}

void usePrivateRuntimeDirectory() {
  // The static initialiser runs once, so later calls keep the folder and the sockets in it. The
  // folder is only removed here; runtimeDirectory creates it with mode 0700 on first use.
  static const std::string dir = [] {
    std::string path = "/tmp/kx-" + std::to_string(::getpid());
    std::filesystem::remove_all(path);
    ::setenv("KELTO_RUNTIME_DIR", path.c_str(), 1);
    // atexit takes a plain function pointer, so the lambda cannot capture `path` and builds it
    // again.
    std::atexit([] { std::filesystem::remove_all("/tmp/kx-" + std::to_string(::getpid())); });
    return path;
  }();
  (void)dir;
}

std::string testRequirement(const std::string& identifier) {
  return "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
         "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"TESTTEAM01\" and "
         "identifier \"" + identifier + "\" and entitlement[\"com.apple.application-identifier\"] = \"TESTTEAM01." +
         identifier + "\"";
}

}  // namespace xpc::testing
