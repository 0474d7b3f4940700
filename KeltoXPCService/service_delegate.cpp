/*
 * Decides which connections the service takes and keeps the replies that wait for the registered
 * host. Acceptance checks that the executable on disk is still the launched one, then finds the
 * peer's role by its signature, and only then wires up a handler and resumes the connection.
 * bindHost records one connection as the host, and its end goes through hostDisconnected, which
 * answers whatever still waits. A stored reply leaves by delivery, by the shared timer or by that
 * disconnection; it is removed inside the queue before it is called outside.
 */
#include "KeltoXPCService/service_delegate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "Core/service_identity.h"
#include "KeltoXPCService/handler.h"
#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"
#include "platform/security/code.h"

namespace kelto_service {
namespace {

const oslog::Logger& peerLog() {
  // Never destroyed: the transport thread may log while statics are torn down at exit.
  static const oslog::Logger* log = new oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-peer");
  return *log;
}

void exit_process(int status) {
  // No static destructors: other threads may still be running connection work.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace

// An absent path and a failed stat both give nothing. stat follows symbolic links, so the identity
// is the target's, and a file renamed over the path shows up as a different inode.
std::optional<ExecutableIdentity> executableIdentityOf(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return std::nullopt;
  return ExecutableIdentity{static_cast<std::int32_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::shared_ptr<KeltoXPCServiceDelegate> KeltoXPCServiceDelegate::create() { return create(Environment{}); }

std::shared_ptr<KeltoXPCServiceDelegate> KeltoXPCServiceDelegate::create(Environment environment) {
  if (!environment.executablePath) environment.executablePath = foundation::Bundle::main().executablePath();
  if (!environment.clock) environment.clock = &dispatch::system_clock();
  // The timeouts run on the transport's loop, where requests and deliveries are handled: a
  // timer set there wakes no other thread.
  if (!environment.timeoutExecutor) environment.timeoutExecutor = xpc::transport_executor();
  if (!environment.exit) environment.exit = exit_process;
  if (!environment.hostProxy) {
    environment.hostProxy = [](const std::shared_ptr<xpc::Connection>& c) {
      return Core::asElectronCallbackProtocol(c->remoteObjectProxy());
    };
  }
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
  // because shared_from_this and weak_from_this supply the handlers, the invalidation handler and
  // the timer.
  return std::shared_ptr<KeltoXPCServiceDelegate>(new KeltoXPCServiceDelegate(std::move(environment)));
}

// The initialisers rely on the declaration order in the class: launched_ reads
// env_.executablePath, so env_ has to stay declared before it. launched_ is taken once here, and
// later connections are checked against it.
KeltoXPCServiceDelegate::KeltoXPCServiceDelegate(Environment environment)
    : env_(std::move(environment)),
      launched_(executableIdentityOf(env_.executablePath)),
      queue_(std::string(Core::kServiceStateQueueLabel)) {
  // Each role's requirement compiles, or the process stops before serving anything.
  for (PeerRole role : kPeerRolesInOrder) (void)requirementText(role);
}

std::optional<ExecutableIdentity> KeltoXPCServiceDelegate::currentExecutableIdentity() const {
  return executableIdentityOf(env_.executablePath);
}

std::optional<PeerRole> KeltoXPCServiceDelegate::peerRole(pid_t processIdentifier) const {
  security::SecCodeRef code;
  if (security::SecCodeCopyGuestWithAttributes(nullptr, {{std::string(security::kSecGuestAttributePid), processIdentifier}},
                                               security::kSecCSDefaultFlags, &code) != security::errSecSuccess ||
      !code) {
    return std::nullopt;
  }
  for (PeerRole role : kPeerRolesInOrder) {
    security::SecRequirementRef requirement;
    if (security::SecRequirementCreateWithString(requirementText(role), security::kSecCSDefaultFlags, &requirement) !=
        security::errSecSuccess) {
      continue;
    }
    if (security::SecCodeCheckValidity(code, security::kSecCSDefaultFlags, requirement) == security::errSecSuccess) {
      return role;
    }
  }
  return std::nullopt;
}

bool KeltoXPCServiceDelegate::listenerShouldAcceptNewConnection(xpc::Listener&,
                                                                const std::shared_ptr<xpc::Connection>& connection) {
  // The check is skipped when either identity is absent: a deleted executable makes stat fail,
  // current is empty and acceptance goes on. Only a file with a different device or inode at the
  // path ends the service.
  if (launched_) {
    auto current = currentExecutableIdentity();
    if (current && *current != *launched_) {
      peerLog().error("Executable replaced by another build, exiting");
      env_.exit(0);
      return false;
    }
  }
  pid_t pid = connection->processIdentifier();
  auto role = peerRole(pid);
  if (!role) {
    peerLog().error("Rejected XPC connection from unknown peer (pid %d)", pid);
    return false;
  }
  // The requirement, the interfaces and the exported object are all set before resume(), which
  // starts message delivery; a message handled earlier would meet a connection without them.
  connection->setCodeSigningRequirement(requirementText(*role));
  peerLog().info("Accepted XPC connection from %{public}@ (pid %d)", rawValue(*role), pid);
  auto handler = std::make_shared<KeltoXPCHandler>(shared_from_this(), connection, *role);
  connection->setExportedInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  connection->setExportedObject(Core::exportedObject(handler));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::electronCallbackProtocol()));
  connection->resume();
  return true;
}

// A later call replaces the registered host, and the flags start again as locked until the new
// host reports its state. The invalidation handler carries id, so when the replaced connection
// ends, hostDisconnected sees another id registered and leaves the new host alone.
void KeltoXPCServiceDelegate::bindHost(const std::shared_ptr<xpc::Connection>& connection) {
  auto id = connection->objectIdentifier();
  auto proxy = env_.hostProxy(connection);
  queue_.sync([&] {
    hostConnectionId_ = id;
    isRunning_ = true;
    isUnlocked_ = false;
    passkeysDisabled_ = false;
    electronProxy_ = proxy;
  });
  connection->setInvalidationHandler([weak = weak_from_this(), id] {
    if (auto self = weak.lock()) self->hostDisconnected(id);
  });
}

void KeltoXPCServiceDelegate::hostDisconnected(std::uint64_t connectionId) {
  std::map<std::string, Pending<Core::TextReply>> replies;
  std::map<std::string, Pending<Core::FlagReply>> boolReplies;
  queue_.sync([&] {
    if (hostConnectionId_ != connectionId) return;
    hostConnectionId_.reset();
    isRunning_ = isUnlocked_ = passkeysDisabled_ = false;
    electronProxy_.reset();
    replies.swap(pendingReplies_);
    boolReplies.swap(pendingBoolReplies_);
    pendingPerConnection_.clear();
    deadlines_.clear();  // the armed timer finds nothing
  });
  // The entries' deadline iterators became invalid when deadlines_ was cleared, so only reply may
  // be used from here on.
  for (auto& [id, p] : replies) p.reply(std::nullopt);
  for (auto& [id, p] : boolReplies) p.reply(false);
}

KeltoXPCServiceDelegate::HostState KeltoXPCServiceDelegate::hostState() const {
  return queue_.sync([&] { return HostState{isRunning_, isUnlocked_, passkeysDisabled_}; });
}

bool KeltoXPCServiceDelegate::storeHostStateIfRegistered(std::uint64_t connectionId, bool isUnlocked,
                                                         bool passkeysDisabled) {
  return queue_.sync([&] {
    // An empty hostConnectionId_ also compares unequal, so a report that comes with no host
    // registered, or from a host since replaced, is dropped.
    if (hostConnectionId_ != connectionId) return false;
    isUnlocked_ = isUnlocked;
    passkeysDisabled_ = passkeysDisabled;
    return true;
  });
}

std::shared_ptr<Core::ElectronCallbackProtocol> KeltoXPCServiceDelegate::electronProxy() const {
  return queue_.sync([&] { return electronProxy_; });
}

// Call inside the queue. A count that falls from 1 to 0 is erased, so finished connections leave
// nothing in the map.
void KeltoXPCServiceDelegate::releaseSlotLocked(std::uint64_t connectionId) {
  auto it = pendingPerConnection_.find(connectionId);
  if (it != pendingPerConnection_.end() && --it->second == 0) pendingPerConnection_.erase(it);
}

template <class Reply>
bool KeltoXPCServiceDelegate::store(std::map<std::string, Pending<Reply>>& table, const std::string& requestId,
                                    std::uint64_t connectionId, Reply reply, bool is_bool) {
  auto deadline = env_.clock->now() + dispatch::seconds(kReplyTimeoutSeconds);
  bool arm = false;
  bool stored = queue_.sync([&] {
    // With 256 replies waiting, a connection's 257th is refused; 32 connections at that cap reach
    // the total of 8192. operator[] creates a zero count for a connection not seen before, so a
    // refusal erases it again.
    if (pendingReplies_.size() + pendingBoolReplies_.size() >= kMaxPendingTotal ||
        pendingPerConnection_[connectionId] >= kMaxPendingPerConnection) {
      if (pendingPerConnection_[connectionId] == 0) pendingPerConnection_.erase(connectionId);
      return false;
    }
    ++pendingPerConnection_[connectionId];
    auto at = deadlines_.insert(deadlines_.end(), Deadline{deadline, requestId, is_bool});
    table.emplace(requestId, Pending<Reply>{std::move(reply), connectionId, at});
    // exchange returns the old value, so arm is true only for the store that finds the timer idle;
    // later stores rely on the timer already set.
    arm = !std::exchange(timerArmed_, true);
    return true;
  });
  if (arm) scheduleReplyTimeout(deadline);
  return stored;
}

// On refusal the reply is destroyed uncalled, so the caller needs a copy of its own to answer
// with.
bool KeltoXPCServiceDelegate::storePendingReply(const std::string& requestId, std::uint64_t connectionId,
                                                Core::TextReply reply) {
  return store(pendingReplies_, requestId, connectionId, std::move(reply), false);
}

bool KeltoXPCServiceDelegate::storePendingBoolReply(const std::string& requestId, std::uint64_t connectionId,
                                                    Core::FlagReply reply) {
  return store(pendingBoolReplies_, requestId, connectionId, std::move(reply), true);
}

void KeltoXPCServiceDelegate::scheduleReplyTimeout(dispatch::TimePoint deadline) {
  env_.clock->schedule(deadline, env_.timeoutExecutor, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->replyTimeoutFired();
  });
}

// Replies stored at 100 s and 102 s are due at 105 s and 107 s. The timer armed by the first fires
// at 105 s, answers that reply if it still waits, and is armed again for 107 s.
void KeltoXPCServiceDelegate::replyTimeoutFired() {
  std::vector<Core::TextReply> texts;
  std::vector<Core::FlagReply> flags;
  std::optional<dispatch::TimePoint> next;
  auto now = env_.clock->now();
  queue_.sync([&] {
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
      // Each entry leaves its table here, and with it its deadline (a delivered entry took its
      // deadline along, so every one left has its entry).
      const std::string id = deadlines_.front().requestId;
      const std::size_t before = deadlines_.size();
      if (deadlines_.front().is_bool) {
        flags.push_back(takeLocked(pendingBoolReplies_, id));
      } else {
        texts.push_back(takeLocked(pendingReplies_, id));
      }
      if (deadlines_.size() == before) deadlines_.pop_front();
    }
    // The flag is cleared in the same queue block as the emptiness check: a concurrent store
    // either adds its deadline before it and is covered by next, or comes after it and arms the
    // timer itself.
    if (deadlines_.empty()) {
      timerArmed_ = false;
    } else {
      next = deadlines_.front().at;
    }
  });
  if (next) scheduleReplyTimeout(*next);
  for (auto& reply : texts) reply(std::nullopt);
  for (auto& reply : flags) reply(false);
}

template <class Reply>
Reply KeltoXPCServiceDelegate::takeLocked(std::map<std::string, Pending<Reply>>& table, const std::string& requestId) {
  auto it = table.find(requestId);
  if (it == table.end()) return {};
  Reply reply = std::move(it->second.reply);
  releaseSlotLocked(it->second.connectionId);
  deadlines_.erase(it->second.deadline);
  table.erase(it);
  return reply;
}

Core::TextReply KeltoXPCServiceDelegate::takePendingReply(const std::string& requestId) {
  return queue_.sync([&] { return takeLocked(pendingReplies_, requestId); });
}

Core::FlagReply KeltoXPCServiceDelegate::takePendingBoolReply(const std::string& requestId) {
  return queue_.sync([&] { return takeLocked(pendingBoolReplies_, requestId); });
}

std::size_t KeltoXPCServiceDelegate::pendingCount() const {
  return queue_.sync([&] { return pendingReplies_.size() + pendingBoolReplies_.size(); });
}

}  // namespace kelto_service
