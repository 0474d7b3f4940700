#pragma once

// KeltoXPCServiceDelegate: the listener's delegate and the owner of the relay state.
//
// All relay state (host flags, the registered host's connection and callback proxy, the two
// pending-reply tables) is read and written only inside `queue`, always entered synchronously;
// replies are called outside it, after their entry has left its table, so delivery, timeout
// and host disconnection race safely: whoever removes an entry calls it.
//
// Beyond the system's own rules: each connection may keep at most kMaxPendingPerConnection
// replies waiting and the service kMaxPendingTotal; a request over either cap is answered at
// once with no text (false for the passkey notification), as when no host is registered.
//
// Every waiting reply has its 5.0-second timeout, and all of them share one timer armed for
// the earliest deadline (deadlines come in the order replies are stored). Storing a reply
// arms it only when it is idle, and a delivery never touches it: it fires, completes what is
// due, finds delivered entries gone and re-arms for the next deadline. So a steady stream of
// requests sets no timer of its own (as the system's timeouts, the timer is never cancelled).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Core/protocols.h"
#include "KeltoXPCService/peer_role.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/xpc/connection.h"

namespace kelto_service {

inline constexpr double kReplyTimeoutSeconds = 5.0;
inline constexpr std::size_t kMaxPendingPerConnection = 256;
inline constexpr std::size_t kMaxPendingTotal = 8192;

struct ExecutableIdentity {
  std::int32_t device;
  std::uint64_t inode;
  friend bool operator==(const ExecutableIdentity&, const ExecutableIdentity&) = default;
};

// (device narrowed to signed 32 bits, inode) of the file at `path`, or nothing.
std::optional<ExecutableIdentity> executableIdentityOf(const std::optional<std::filesystem::path>& path);

class KeltoXPCServiceDelegate : public xpc::ListenerDelegate,
                                public std::enable_shared_from_this<KeltoXPCServiceDelegate> {
 public:
  // What the delegate takes from its surroundings; the defaults are the real ones, tests
  // replace them.
  struct Environment {
    std::optional<std::filesystem::path> executablePath;  // default: the main bundle's
    dispatch::Clock* clock = nullptr;                     // default: the system clock
    asio::any_io_executor timeoutExecutor;                // default: the transport's loop
    std::function<void(int)> exit;                        // default: ends the process
    // The registered host's callback proxy for a connection; default: its remote object proxy
    // cast to ElectronCallbackProtocol (nothing when the cast fails).
    std::function<std::shared_ptr<Core::ElectronCallbackProtocol>(const std::shared_ptr<xpc::Connection>&)> hostProxy;
  };

  static std::shared_ptr<KeltoXPCServiceDelegate> create();
  static std::shared_ptr<KeltoXPCServiceDelegate> create(Environment environment);

  bool listenerShouldAcceptNewConnection(xpc::Listener& listener, const std::shared_ptr<xpc::Connection>& connection) override;

  // The peer's role by its code signature: host first, then the extension.
  std::optional<PeerRole> peerRole(pid_t processIdentifier) const;
  std::optional<ExecutableIdentity> currentExecutableIdentity() const;
  const std::optional<ExecutableIdentity>& launchedExecutableIdentity() const { return launched_; }

  // ---- relay state, used by KeltoXPCHandler ----
  struct HostState {
    bool isRunning = false;
    bool isUnlocked = false;
    bool passkeysDisabled = false;
    friend bool operator==(const HostState&, const HostState&) = default;
  };
  const dispatch::Queue& queue() const { return queue_; }
  void bindHost(const std::shared_ptr<xpc::Connection>& connection);
  void hostDisconnected(std::uint64_t connectionId);
  HostState hostState() const;
  // Stores the state when `connectionId` is the registered host; false otherwise.
  bool storeHostStateIfRegistered(std::uint64_t connectionId, bool isUnlocked, bool passkeysDisabled);
  std::shared_ptr<Core::ElectronCallbackProtocol> electronProxy() const;

  // Enters a reply under `requestId` and schedules its timeout; false (nothing stored) when
  // the caps are reached.
  bool storePendingReply(const std::string& requestId, std::uint64_t connectionId, Core::TextReply reply);
  bool storePendingBoolReply(const std::string& requestId, std::uint64_t connectionId, Core::FlagReply reply);
  // Takes the reply for `requestId` out of its table (nothing when there is none).
  Core::TextReply takePendingReply(const std::string& requestId);
  Core::FlagReply takePendingBoolReply(const std::string& requestId);
  std::size_t pendingCount() const;

 private:
  explicit KeltoXPCServiceDelegate(Environment environment);
  // A waiting reply's deadline, in the order stored (so in deadline order).
  struct Deadline {
    dispatch::TimePoint at;
    std::string requestId;
    bool is_bool = false;
  };
  using Deadlines = std::list<Deadline>;
  template <class Reply>
  struct Pending {
    Reply reply;
    std::uint64_t connectionId = 0;
    Deadlines::iterator deadline;
  };
  template <class Reply>
  bool store(std::map<std::string, Pending<Reply>>& table, const std::string& requestId, std::uint64_t connectionId,
             Reply reply, bool is_bool);
  template <class Reply>
  Reply takeLocked(std::map<std::string, Pending<Reply>>& table, const std::string& requestId);
  void releaseSlotLocked(std::uint64_t connectionId);
  // Arms the shared timer for `deadline`; it then completes what is due and re-arms itself.
  void scheduleReplyTimeout(dispatch::TimePoint deadline);
  void replyTimeoutFired();

  Environment env_;
  std::optional<ExecutableIdentity> launched_;
  dispatch::Queue queue_;

  // Guarded by queue_.
  bool isRunning_ = false;
  bool isUnlocked_ = false;
  bool passkeysDisabled_ = false;
  std::optional<std::uint64_t> hostConnectionId_;
  std::shared_ptr<Core::ElectronCallbackProtocol> electronProxy_;
  std::map<std::string, Pending<Core::TextReply>> pendingReplies_;
  std::map<std::string, Pending<Core::FlagReply>> pendingBoolReplies_;
  std::map<std::uint64_t, std::size_t> pendingPerConnection_;
  Deadlines deadlines_;       // of the entries in the two tables
  bool timerArmed_ = false;   // the shared timer will fire
};

}  // namespace kelto_service
