#pragma once

// NSXPC stand-in: listener, connection, exported object, remote proxy, reply blocks.
//
// Semantics the system relies on:
// - A connection delivers its messages, replies and handlers on its own strand (its serial
//   queue), so connections never wait on each other; writes never block the caller.
// - A reply block is called at most once, and only with the peer's answer. A received reply
//   block that is never called sends nothing.
// - When a connection ends, the error handler of the proxy each outstanding message was sent
//   through is called once per message (messages sent through a proxy without handler are
//   dropped): with NSXPCConnectionInterrupted (4097) when the peer's end went away after the
//   connection was established (the interruption handler runs first), with
//   NSXPCConnectionInvalid (4099) after invalidate(), when no service listens under the name,
//   when the service refused the connection, or after a protocol fault, and with
//   NSXPCConnectionCodeSigningRequirementFailure (4102) when the peer fails the pinned
//   requirement. The invalidation handler runs exactly once, after these. A connection does
//   not reconnect: after interruption it is invalid, and a new one must be made.
//   Outstanding messages: those with a reply that has not arrived, and those without reply
//   that were never handed to the socket (sent before the connection was established). A
//   message sent through a proxy with error handler after the connection has become invalid
//   gets its 4099 call after the invalidation handler.
// - A malformed, oversized or unknown frame invalidates that connection only.
// - The peer is named by the kernel: SO_PEERCRED at accept (service side) or the credentials
//   of the service's hello frame (client side). Every chunk of bytes that arrives must carry
//   the credentials (SO_PASSCRED) of that same process; with a pinned code-signing
//   requirement, that process must still run the admitted executable (device and inode of
//   /proc/<pid>/exe), or have exited since: what it sent before it exited is still read and
//   handled (a later process given its id is told apart by its start time). A socket handed
//   to another process is therefore cut off (4102). The requirement itself (signature, hash,
//   clauses) is checked once, before anything is sent (client) or read (service). Per read,
//   the admitted address space (its /proc/<pid>/pagemap, opened at admission) stands for the
//   executable check while it can be read: exec replaces the address space.
//   Service side, bytes queued before the accepted socket had SO_PASSCRED (a connection
//   queued while an activated service started) may lack credentials: they are judged by the
//   peer the kernel named at accept, under the same executable rule.

#include <sys/types.h>

#include <asio/any_io_executor.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/xpc/interface.h"
#include "platform/xpc/wire.h"

namespace xpc {

// The transport's own event loop: one thread that runs every connection's and listener's
// strand unless another executor is given. An executor given instead must likewise be run by
// one thread at a time (an io_context, a main actor): the readiness waits rely on the loop not
// polling for events while a connection's handler runs. At exit() the loop finishes the work
// queued so far and runs nothing after it (waiting at most 2 s for a handler that runs on).
asio::any_io_executor transport_executor();

inline constexpr std::string_view NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr int NSXPCConnectionInterrupted = 4097;
inline constexpr int NSXPCConnectionInvalid = 4099;
inline constexpr int NSXPCConnectionCodeSigningRequirementFailure = 4102;

// Bytes waiting to be written to a peer that does not read; past this the connection ends.
inline constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

// Why a client connection failed, beside the code (the analogue of the error's failure
// reason): tools print a hint from it.
enum class FailureReason : std::uint8_t {
  None,
  NoService,        // nothing listens at the service's socket (4099)
  Refused,          // the service closed the connection before its hello (4099)
  PeerEnded,        // the peer closed an established connection (4097)
  Requirement,      // the peer fails the pinned code-signing requirement (4102)
  ProtocolFault,    // a malformed or unexpected frame (4099)
  Invalidated,      // invalidate() on this side (4099)
};

struct Error {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
  FailureReason reason = FailureReason::None;
  friend bool operator==(const Error&, const Error&) = default;
};

class Connection;

// A reply block received with a call. Callable from any thread; the first call sends the
// answer, later calls do nothing; a block never called sends nothing.
class ReplyBlock {
 public:
  ReplyBlock() = default;
  void operator()(std::vector<Value> values) const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  friend class Connection;
  struct State {
    std::weak_ptr<Connection> connection;
    std::uint32_t id = 0;
    const std::vector<ArgKind>* kinds = nullptr;
    std::atomic<bool> called{false};
  };
  explicit ReplyBlock(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

struct Invocation {
  const ProtocolDescriptor* protocol = nullptr;
  std::size_t method = 0;
  std::vector<Value> arguments;  // of the method's kinds
  ReplyBlock reply;              // set exactly when the method has a reply
};

// What a connection exports. `invoke` runs on the connection's strand.
class ExportedObject {
 public:
  virtual ~ExportedObject() = default;
  virtual void invoke(Invocation invocation) = 0;
};

// A proxy for the peer's exported object. Holds its connection weakly.
class RemoteProxy {
 public:
  // The protocol of the connection's remote-object interface (nothing when none was set).
  const ProtocolDescriptor* protocol() const { return protocol_; }
  // Sends method `method` of the protocol. `reply` is required exactly when the method has a
  // reply; it runs on the connection's strand, at most once, with the peer's answer.
  void send(std::size_t method, std::vector<Value> arguments, std::function<void(std::vector<Value>)> reply = {}) const;

 private:
  friend class Connection;
  RemoteProxy(std::weak_ptr<Connection> c, const ProtocolDescriptor* p, std::function<void(const Error&)> h)
      : connection_(std::move(c)), protocol_(p), error_handler_(std::move(h)) {}
  std::weak_ptr<Connection> connection_;
  const ProtocolDescriptor* protocol_;
  std::function<void(const Error&)> error_handler_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // A client connection to the service named `name` (its socket in the runtime directory).
  static std::shared_ptr<Connection> withMachServiceName(std::string name,
                                                         asio::any_io_executor executor = transport_executor());
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The peer's process identifier (0 until a client connection has its service's hello).
  pid_t processIdentifier() const;
  // Unique for the life of the process (unlike the object's address).
  std::uint64_t objectIdentifier() const { return object_id_; }
  const std::string& serviceName() const { return service_name_; }

  // Pins the peer to a code-signing requirement text (checked as described above). A text the
  // requirement compiler refuses fails the connection with 4102 when it starts.
  void setCodeSigningRequirement(std::string requirement);
  void setExportedInterface(Interface interface);
  void setExportedObject(std::shared_ptr<ExportedObject> object);
  void setRemoteObjectInterface(Interface interface);
  std::shared_ptr<RemoteProxy> remoteObjectProxy();
  std::shared_ptr<RemoteProxy> remoteObjectProxyWithErrorHandler(std::function<void(const Error&)> handler);
  void setInterruptionHandler(std::function<void()> handler);
  void setInvalidationHandler(std::function<void()> handler);

  // Starts the connection. It keeps itself alive until it is invalidated.
  void resume();
  // Ends the connection (4099 for outstanding messages). Messages already sent leave first:
  // on a connection still being set up, or with bytes not yet written, the end comes once they
  // are handed to the socket. Safe from any thread, any number of times.
  void invalidate();

  asio::any_io_executor executor() const { return strand_; }

  // Service side: a connection for a socket the listener accepted, with the kernel's view of
  // the peer. Not resumed; the listener's delegate decides.
  // `uncredentialed_bytes`: bytes that were queued on the socket before it had SO_PASSCRED
  // (a connection queued while the listener lacked it, as under socket activation); these
  // may arrive without the sender's credentials and are judged by `pid` and `uid` instead.
  static std::shared_ptr<Connection> accepted(asio::local::stream_protocol::socket socket, pid_t pid, uid_t uid,
                                              asio::any_io_executor executor, std::size_t uncredentialed_bytes = 0);

 private:
  friend class ReplyBlock;
  friend class RemoteProxy;
  enum class Phase { Suspended, Connecting, AwaitingHello, Open, Invalid };
  struct Pending {
    std::size_t method = 0;
    bool one_way = false;
    std::function<void(std::vector<Value>)> reply;
    std::function<void(const Error&)> error_handler;
  };

  Connection(asio::any_io_executor executor, std::string service_name, bool client);

  void send(const ProtocolDescriptor* protocol, std::size_t method, std::vector<Value> arguments,
            std::function<void(std::vector<Value>)> reply, std::function<void(const Error&)> error_handler);
  void sendReply(std::uint32_t id, std::vector<Value> values);
  void startClient();
  void startService();
  bool checkRequirement(pid_t pid);
  bool peerRunsAdmittedExecutableLocked() const;
  void becomeOpen();
  void readLoop();
  bool handleChunk(const std::uint8_t* data, std::size_t size, const struct ucred* creds);
  bool handlePayload(std::span<const std::uint8_t> payload);
  void enqueueLocked(std::vector<std::uint8_t> frame);
  void pumpLocked();
  void fail(int code, bool interrupted, std::string_view reason, FailureReason why = FailureReason::None);
  Error makeError(int code) const;  // with mutex_ held

  asio::strand<asio::any_io_executor> strand_;
  asio::local::stream_protocol::socket socket_;
  const std::string service_name_;
  const bool client_;
  const std::uint64_t object_id_;

  mutable std::mutex mutex_;
  Phase phase_ = Phase::Suspended;
  int fd_ = -1;  // the socket's descriptor while it may be written
  pid_t peer_pid_ = 0;
  uid_t peer_uid_ = 0;
  std::optional<std::string> requirement_;
  bool pinned_executable_ = false;
  dev_t peer_device_ = 0;
  ino_t peer_inode_ = 0;
  std::uint64_t peer_start_time_ = 0;  // of the admitted process (/proc/<pid>/stat)
  int peer_proc_dir_ = -1;             // /proc/<pid> of the admitted process, held open
  int peer_address_space_ = -1;        // its pagemap, bound to the address space admitted
  std::size_t uncredentialed_bytes_ = 0;
  FailureReason failure_ = FailureReason::None;
  std::string failure_detail_;         // e.g. the socket path that nothing listens at
  Interface exported_interface_;
  std::shared_ptr<ExportedObject> exported_object_;
  Interface remote_interface_;
  std::function<void()> interruption_handler_;
  std::function<void()> invalidation_handler_;
  std::map<std::uint32_t, Pending> pending_;
  std::uint32_t next_id_ = 1;
  std::deque<std::vector<std::uint8_t>> out_;
  std::size_t out_offset_ = 0;
  std::size_t out_bytes_ = 0;
  bool write_waiting_ = false;
  bool closing_ = false;  // invalidate() waits for queued bytes to leave
  std::shared_ptr<Connection> self_;  // set from resume() until invalidation has run

  // Read side, used on the strand only.
  FrameReader reader_;
  std::vector<std::uint8_t> read_buffer_;
};

class Listener;

class ListenerDelegate {
 public:
  virtual ~ListenerDelegate() = default;
  // Called on the listener's strand for each new connection: configure and resume it and
  // return true, or return false to refuse it (it is then closed).
  virtual bool listenerShouldAcceptNewConnection(Listener& listener, const std::shared_ptr<Connection>& connection) = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // The listener of the service `name`: the socket handed over by systemd socket activation
  // (LISTEN_PID is this process and LISTEN_FDS >= 1: descriptor 3, a listening Unix stream
  // socket), or else a socket it binds itself in the runtime directory (mode 0600; the file
  // appears only once the socket listens, so a client that finds it is not refused). While it
  // listens it holds an exclusive lock on "<socket>.lock": a second service that finds the
  // lock taken reports "a service already listens at <path>" without connecting; a socket
  // file whose lock is free is probed, replaced when stale and left alone when live (the
  // service manager's). Every accepted socket gets SO_PASSCRED.
  static std::expected<std::shared_ptr<Listener>, std::string> serviceListener(
      const std::string& name, asio::any_io_executor executor = transport_executor());
  ~Listener();

  // Held weakly; it must outlive the listener's use.
  void setDelegate(std::weak_ptr<ListenerDelegate> delegate);
  // Starts accepting connections (returns at once; see dispatch::dispatchMain for a service's
  // main thread).
  void resume();
  // Stops accepting, removes a socket file it bound and lets its lock go. Connections already
  // accepted go on. Safe from any thread (a signal-waiting thread included).
  void invalidate();
  // The bound socket's path (nothing for an activated socket).
  const std::optional<std::filesystem::path>& socketPath() const { return bound_path_; }
  bool activatedBySystem() const { return activated_; }

 private:
  Listener(asio::any_io_executor executor, int fd, int lock, std::optional<std::filesystem::path> bound_path,
           bool activated);
  void acceptLoop();

  asio::any_io_executor executor_;
  asio::strand<asio::any_io_executor> strand_;
  asio::local::stream_protocol::acceptor acceptor_;
  int lock_ = -1;  // held while a socket it bound listens
  std::optional<std::filesystem::path> bound_path_;
  bool activated_ = false;
  std::weak_ptr<ListenerDelegate> delegate_;
  std::mutex mutex_;
  bool invalid_ = false;
};

}  // namespace xpc
