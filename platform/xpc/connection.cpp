#include "platform/xpc/connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/bind_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log/logger.h"
#include "platform/security/code.h"
#include "platform/xpc/runtime_directory.h"

namespace xpc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadBudget = 64;  // reads per turn before yielding to other work on the pool

const oslog::Logger& logger() {
  // Never destroyed: the transport thread may log while statics are torn down at exit.
  static const oslog::Logger* log = new oslog::Logger("xpc", "connection");
  return *log;
}

std::atomic<std::uint64_t> g_next_object_id{1};

void enable_passcred(int fd) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
}

// What /proc/<pid>/stat says of the process that holds `pid` now; nothing when /proc cannot
// tell (then nothing may be concluded from it).
struct ProcessStat {
  bool found = false;            // false: no process holds the id
  std::uint64_t start_time = 0;  // clock ticks after boot: tells a later holder of the id apart
  bool exited = false;           // a zombie: its executable can no longer be looked up
};

// Through `proc_dir` (an open /proc/<pid>) when given: it stays bound to the process it was
// opened for, so a later holder of the id is never read through it.
std::optional<ProcessStat> process_stat(pid_t pid, int proc_dir = -1) {
  int fd = proc_dir >= 0 ? ::openat(proc_dir, "stat", O_RDONLY | O_CLOEXEC)
                         : ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH ? std::optional(ProcessStat{}) : std::nullopt;
  char buffer[1024];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  int error = errno;
  ::close(fd);
  if (n < 0) return error == ESRCH ? std::optional(ProcessStat{}) : std::nullopt;
  std::string_view line(buffer, static_cast<std::size_t>(n));
  // "pid (comm) state ppid ...": the command may hold spaces and parentheses, so the fields
  // start after the last ')'. The state is field 3, the start time field 22.
  auto close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  line.remove_prefix(close + 1);
  ProcessStat stat{.found = true};
  for (int field = 3; field <= 22; ++field) {
    if (!line.starts_with(' ')) return std::nullopt;
    line.remove_prefix(1);
    auto value = line.substr(0, line.find(' '));
    if (value.empty()) return std::nullopt;
    if (field == 3) stat.exited = value == "Z" || value == "X";
    if (field == 22) {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), stat.start_time);
      if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    }
    line.remove_prefix(value.size());
  }
  return stat;
}

// Whether the address space a /proc/<pid>/pagemap was opened for still has a process in it:
// its entry for page 0 (never mapped; nothing of the process is read) can then be read.
bool addressSpaceAlive(int pagemap) {
  std::uint64_t entry;
  return ::pread(pagemap, &entry, sizeof entry, 0) == static_cast<ssize_t>(sizeof entry);
}

struct TransportLoop {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
};
thread_local bool t_on_transport_thread = false;

// Never destroyed: connections may still post to it while statics are torn down.
TransportLoop* g_transport_loop = nullptr;

// Connections invalidated with bytes not yet handed to their socket (a one-way message sent
// just before the program ends, on a connection still being set up).
std::atomic<int> g_closing_with_unsent{0};

// At exit the loop's thread finishes the work queued so far and then waits for the end of the
// process, so that no handler runs while statics (the error categories its work compares
// against among them, made before this was registered) are destroyed. The thread is not ended:
// libraries keep per-thread state for it until the process ends. A handler that does not
// return within the bound does not hold up the exit.
void park_transport_loop() {
  if (t_on_transport_thread) return;  // exit() from a handler: nothing else runs meanwhile
  // What was sent before the exit still leaves: the loop goes on, for a bounded time, until the
  // connections closing with unsent bytes have handed them over (or failed).
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       g_closing_with_unsent.load() > 0 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto parked = std::make_shared<std::promise<void>>();
  auto future = parked->get_future();
  asio::post(g_transport_loop->io, [parked] {
    parked->set_value();
    for (;;) ::pause();
  });
  future.wait_for(std::chrono::seconds(2));
}

}  // namespace

asio::any_io_executor transport_executor() {
  static TransportLoop* loop = [] {
    (void)asio::error::get_system_category();
    (void)asio::error::get_misc_category();
    (void)asio::error::get_netdb_category();
    (void)asio::error::get_addrinfo_category();
    auto* l = new TransportLoop();
    std::thread([l] {
      t_on_transport_thread = true;
      l->io.run();
    }).detach();
    g_transport_loop = l;
    std::atexit(park_transport_loop);
    return l;
  }();
  return loop->io.get_executor();
}

// ---- ReplyBlock -------------------------------------------------------------------------

void ReplyBlock::operator()(std::vector<Value> values) const {
  if (!state_ || state_->called.exchange(true)) return;
  if (!matches_kinds(values, *state_->kinds)) {
    std::fprintf(stderr, "xpc: reply block called with values of the wrong kinds\n");
    std::abort();
  }
  if (auto connection = state_->connection.lock()) connection->sendReply(state_->id, std::move(values));
}

// ---- RemoteProxy ------------------------------------------------------------------------

void RemoteProxy::send(std::size_t method, std::vector<Value> arguments,
                       std::function<void(std::vector<Value>)> reply) const {
  if (!protocol_ || method >= protocol_->methods.size()) {
    std::fprintf(stderr, "xpc: message outside the proxy's protocol\n");
    std::abort();
  }
  const auto& descriptor = protocol_->methods[method];
  if (!matches_kinds(arguments, descriptor.arguments) || descriptor.reply.has_value() != static_cast<bool>(reply)) {
    std::fprintf(stderr, "xpc: %.*s sent with arguments of the wrong kinds\n", static_cast<int>(descriptor.label.size()),
                 descriptor.label.data());
    std::abort();
  }
  if (auto connection = connection_.lock()) {
    connection->send(protocol_, method, std::move(arguments), std::move(reply), error_handler_);
  } else if (error_handler_) {
    // The connection is gone: the message is outstanding and fails as on an invalid connection.
    error_handler_(Error{std::string(NSCocoaErrorDomain), NSXPCConnectionInvalid, "The connection was invalidated."});
  }
}

// ---- Connection -------------------------------------------------------------------------

Connection::Connection(asio::any_io_executor executor, std::string service_name, bool client)
    : strand_(asio::make_strand(executor)),
      socket_(strand_),
      service_name_(std::move(service_name)),
      client_(client),
      object_id_(g_next_object_id.fetch_add(1)) {}

Connection::~Connection() {
  if (peer_proc_dir_ >= 0) ::close(peer_proc_dir_);
  if (peer_address_space_ >= 0) ::close(peer_address_space_);
}

std::shared_ptr<Connection> Connection::withMachServiceName(std::string name, asio::any_io_executor executor) {
  return std::shared_ptr<Connection>(new Connection(std::move(executor), std::move(name), true));
}

std::shared_ptr<Connection> Connection::accepted(asio::local::stream_protocol::socket socket, pid_t pid, uid_t uid,
                                                 asio::any_io_executor executor, std::size_t uncredentialed_bytes) {
  std::shared_ptr<Connection> c(new Connection(std::move(executor), {}, false));
  std::error_code ec;
  auto fd = socket.release(ec);
  if (!ec) c->socket_.assign(asio::local::stream_protocol(), fd, ec);
  c->fd_ = ec ? -1 : c->socket_.native_handle();
  c->peer_pid_ = pid;
  c->peer_uid_ = uid;
  c->uncredentialed_bytes_ = uncredentialed_bytes;
  return c;
}

pid_t Connection::processIdentifier() const {
  std::lock_guard lock(mutex_);
  return peer_pid_;
}

void Connection::setCodeSigningRequirement(std::string requirement) {
  std::lock_guard lock(mutex_);
  requirement_ = std::move(requirement);
}
void Connection::setExportedInterface(Interface interface) {
  std::lock_guard lock(mutex_);
  exported_interface_ = interface;
}
void Connection::setExportedObject(std::shared_ptr<ExportedObject> object) {
  std::lock_guard lock(mutex_);
  exported_object_ = std::move(object);
}
void Connection::setRemoteObjectInterface(Interface interface) {
  std::lock_guard lock(mutex_);
  remote_interface_ = interface;
}
void Connection::setInterruptionHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  interruption_handler_ = std::move(handler);
}
void Connection::setInvalidationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  invalidation_handler_ = std::move(handler);
}

std::shared_ptr<RemoteProxy> Connection::remoteObjectProxy() { return remoteObjectProxyWithErrorHandler({}); }

std::shared_ptr<RemoteProxy> Connection::remoteObjectProxyWithErrorHandler(std::function<void(const Error&)> handler) {
  std::lock_guard lock(mutex_);
  return std::shared_ptr<RemoteProxy>(new RemoteProxy(weak_from_this(), remote_interface_.protocol(), std::move(handler)));
}

Error Connection::makeError(int code) const {
  std::string peer = client_ ? "service named " + service_name_ : "peer process " + std::to_string(peer_pid_);
  std::string what = code == NSXPCConnectionInterrupted ? "was interrupted"
                     : code == NSXPCConnectionCodeSigningRequirementFailure
                         ? "failed the code signing requirement"
                         : "was invalidated";
  std::string detail;
  switch (failure_) {
    case FailureReason::NoService: detail = ": no service listens at " + failure_detail_; break;
    case FailureReason::Refused: detail = ": the service refused the connection"; break;
    default: break;
  }
  return Error{std::string(NSCocoaErrorDomain), code, "The connection to " + peer + " " + what + detail + ".", failure_};
}

void Connection::resume() {
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Suspended) return;
    phase_ = Phase::Connecting;
    self_ = shared_from_this();
  }
  asio::post(strand_, [self = shared_from_this()] {
    if (self->client_) {
      self->startClient();
    } else {
      self->startService();
    }
  });
}

void Connection::invalidate() {
  {
    std::lock_guard lock(mutex_);
    // Messages already sent leave first: a connection still being set up, or with bytes not
    // yet written, ends once they are handed to the socket (or when it fails before that).
    bool unsent = !out_.empty() || (client_ && (phase_ == Phase::Connecting || phase_ == Phase::AwaitingHello));
    if (phase_ != Phase::Invalid && phase_ != Phase::Suspended && unsent && !closing_) {
      closing_ = true;
      g_closing_with_unsent.fetch_add(1);
      if (phase_ == Phase::Open) pumpLocked();
      return;
    }
  }
  fail(NSXPCConnectionInvalid, false, {});
}

void Connection::startClient() {
  auto path = socketPathForService(service_name_);
  if (!path) {
    logger().error("Cannot reach service %{public}@: %{public}@", service_name_, path.error());
    {
      std::lock_guard lock(mutex_);
      failure_detail_ = path.error();
    }
    fail(NSXPCConnectionInvalid, false, {}, FailureReason::NoService);
    return;
  }
  std::error_code ec;
  socket_.open(asio::local::stream_protocol(), ec);
  if (ec) {
    fail(NSXPCConnectionInvalid, false, "cannot open socket");
    return;
  }
  // Before connecting, so that every byte the service sends carries its credentials.
  enable_passcred(socket_.native_handle());
  socket_.async_connect(asio::local::stream_protocol::endpoint(path->string()),
                        [self = shared_from_this(), path = *path](const std::error_code& error) {
                          if (error) {
                            {
                              std::lock_guard lock(self->mutex_);
                              self->failure_detail_ = path.string();
                            }
                            self->fail(NSXPCConnectionInvalid, false, {}, FailureReason::NoService);
                            return;
                          }
                          {
                            std::lock_guard lock(self->mutex_);
                            if (self->phase_ != Phase::Connecting) return;
                            self->phase_ = Phase::AwaitingHello;
                            self->fd_ = self->socket_.native_handle();
                          }
                          self->readLoop();
                        });
}

void Connection::startService() {
  if (!checkRequirement(peer_pid_)) {
    fail(NSXPCConnectionCodeSigningRequirementFailure, false, "peer fails the code signing requirement");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Connecting) return;
    enqueueLocked(encode_frame(Hello{}));
  }
  becomeOpen();
  readLoop();
}

bool Connection::checkRequirement(pid_t pid) {
  std::optional<std::string> requirement;
  {
    std::lock_guard lock(mutex_);
    requirement = requirement_;
  }
  if (!requirement) return true;
  // Opened first: whatever is read through it below is of the process it names now, and the
  // start times taken before and after the check tell whether that is the one checked.
  int proc_dir = ::open(("/proc/" + std::to_string(pid)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (proc_dir < 0) return false;
  struct CloseOnReturn {
    int& fd;
    ~CloseOnReturn() {
      if (fd >= 0) ::close(fd);
    }
  } close_on_return{proc_dir};
  auto before = process_stat(pid, proc_dir);
  security::SecRequirementRef compiled;
  security::SecCodeRef code;
  if (security::SecRequirementCreateWithString(*requirement, security::kSecCSDefaultFlags, &compiled) != security::errSecSuccess ||
      security::SecCodeCopyGuestWithAttributes(nullptr, {{std::string(security::kSecGuestAttributePid), pid}},
                                               security::kSecCSDefaultFlags, &code) != security::errSecSuccess ||
      security::SecCodeCheckValidity(code, security::kSecCSDefaultFlags, compiled) != security::errSecSuccess) {
    return false;
  }
  // The code object is that of the process which held the id throughout the check.
  auto after = process_stat(pid, proc_dir);
  if (!before || !after || !before->found || !after->found || before->exited || after->exited ||
      before->start_time != after->start_time) {
    return false;
  }
  std::lock_guard lock(mutex_);
  pinned_executable_ = true;
  peer_device_ = code->executableDevice();
  peer_inode_ = code->executableInode();
  peer_start_time_ = after->start_time;
  if (peer_proc_dir_ >= 0) ::close(peer_proc_dir_);
  peer_proc_dir_ = std::exchange(proc_dir, -1);
  // The admitted address space, for the quick form of the per-read check (below). A process
  // whose page map cannot be read (one that is not dumpable) gets the full check each time.
  if (peer_address_space_ >= 0) ::close(peer_address_space_);
  peer_address_space_ = ::openat(peer_proc_dir_, "pagemap", O_RDONLY | O_CLOEXEC);
  if (peer_address_space_ >= 0 && !addressSpaceAlive(peer_address_space_)) ::close(std::exchange(peer_address_space_, -1));
  return true;
}

bool Connection::peerRunsAdmittedExecutableLocked() const {
  // Quick form: /proc/<pid>/pagemap opened at admission answers for the address space the
  // process had then, and only while some process still runs in it. An exec replaces that
  // address space (and an exit ends it): the read then gives nothing, and the full check below
  // decides. One read instead of a path lookup and a link resolution per chunk.
  if (peer_address_space_ >= 0 && addressSpaceAlive(peer_address_space_)) return true;
  // Through the admitted process's own /proc entry: one lookup, and never another process
  // that was given the same id later.
  struct stat st {};
  if (::fstatat(peer_proc_dir_, "exe", &st, 0) == 0) return st.st_dev == peer_device_ && st.st_ino == peer_inode_;
  // An exited peer has no executable to look up, yet the bytes it sent before it exited are
  // its own: the credentials name its id, and the admitted process is gone (its entry no
  // longer answers) or only its zombie is left. Everything else, and a /proc that cannot
  // tell, is refused.
  auto stat = process_stat(peer_pid_, peer_proc_dir_);
  return stat && (!stat->found || (stat->exited && stat->start_time == peer_start_time_));
}

void Connection::becomeOpen() {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Invalid) return;
  phase_ = Phase::Open;
  // Messages without reply queued so far are now handed to the socket: no longer outstanding.
  std::erase_if(pending_, [](const auto& entry) { return entry.second.one_way; });
  pumpLocked();
}

void Connection::send(const ProtocolDescriptor* protocol, std::size_t method, std::vector<Value> arguments,
                      std::function<void(std::vector<Value>)> reply, std::function<void(const Error&)> error_handler) {
  std::unique_lock lock(mutex_);
  if (phase_ == Phase::Invalid) {
    lock.unlock();
    if (error_handler) {
      asio::post(strand_, [self = shared_from_this(), error_handler] {
        Error error;
        {
          std::lock_guard lock(self->mutex_);
          error = self->makeError(NSXPCConnectionInvalid);
        }
        error_handler(error);
      });
    }
    return;
  }
  bool has_reply = static_cast<bool>(reply);
  std::uint32_t id = 0;
  if (has_reply || (error_handler && phase_ != Phase::Open)) {
    do {
      id = next_id_++;
      if (next_id_ == 0) next_id_ = 1;
    } while (id == 0 || pending_.contains(id));
    pending_.emplace(id, Pending{method, !has_reply, std::move(reply), std::move(error_handler)});
  }
  enqueueLocked(encode_frame(Call{has_reply ? id : 0, std::string(protocol->methods[method].selector), std::move(arguments)}));
}

void Connection::sendReply(std::uint32_t id, std::vector<Value> values) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::Open) return;
  enqueueLocked(encode_frame(Reply{id, std::move(values)}));
}

void Connection::enqueueLocked(std::vector<std::uint8_t> frame) {
  if (out_bytes_ + frame.size() > kMaxQueuedBytes) {
    asio::post(strand_, [self = shared_from_this()] { self->fail(NSXPCConnectionInvalid, false, "peer does not read"); });
    return;
  }
  out_bytes_ += frame.size();
  out_.push_back(std::move(frame));
  if (phase_ == Phase::Open || (!client_ && phase_ == Phase::Connecting)) pumpLocked();
}

// Writes what the socket takes now, without blocking; the rest waits for writability.
void Connection::pumpLocked() {
  if (fd_ < 0 || write_waiting_) return;
  if (phase_ != Phase::Open && !(phase_ == Phase::Connecting && !client_)) return;
  while (!out_.empty()) {
    auto& frame = out_.front();
    // (Drained below: a closing connection then ends.)
    ssize_t n = ::send(fd_, frame.data() + out_offset_, frame.size() - out_offset_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      out_offset_ += static_cast<std::size_t>(n);
      if (out_offset_ == frame.size()) {
        out_bytes_ -= frame.size();
        out_.pop_front();
        out_offset_ = 0;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      write_waiting_ = true;
      asio::post(strand_, [self = shared_from_this()] {
        self->socket_.async_wait(asio::socket_base::wait_write, [self](const std::error_code& ec) {
          std::lock_guard lock(self->mutex_);
          self->write_waiting_ = false;
          if (!ec) self->pumpLocked();
        });
      });
      return;
    }
    // The peer is gone; the read side reports it.
    out_.clear();
    out_bytes_ = 0;
    out_offset_ = 0;
    return;
  }
  if (closing_) {
    asio::post(strand_, [self = shared_from_this()] { self->fail(NSXPCConnectionInvalid, false, {}); });
  }
}

void Connection::readLoop() {
  if (read_buffer_.empty()) read_buffer_.resize(kReadChunk);
  for (int turn = 0; turn < kReadBudget; ++turn) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      if (phase_ == Phase::Invalid) return;
      fd = fd_;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 8)];
    iovec iov{read_buffer_.data(), read_buffer_.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      socket_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& ec) {
        if (!ec) self->readLoop();
      });
      return;
    }
    if (n <= 0) {
      bool interrupted, refused;
      {
        std::lock_guard lock(mutex_);
        interrupted = phase_ == Phase::Open;
        refused = client_ && phase_ == Phase::AwaitingHello;
      }
      fail(interrupted ? NSXPCConnectionInterrupted : NSXPCConnectionInvalid, interrupted, {},
           interrupted ? FailureReason::PeerEnded : refused ? FailureReason::Refused : FailureReason::None);
      return;
    }
    const ucred* creds = nullptr;
    bool rights = (msg.msg_flags & MSG_CTRUNC) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
        creds = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        // Descriptors are never part of the protocol; close what the kernel installed.
        rights = true;
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int received;
          std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
          ::close(received);
        }
      }
    }
    if (rights) {
      fail(NSXPCConnectionInvalid, false, "peer sent file descriptors");
      return;
    }
    if (!handleChunk(read_buffer_.data(), static_cast<std::size_t>(n), creds)) return;
    if (static_cast<std::size_t>(n) < read_buffer_.size()) {
      // Drained (a short read): wait for more instead of asking again. On the one-thread loop
      // the readiness of bytes that arrive meanwhile is seen once this wait is queued.
      std::lock_guard lock(mutex_);
      if (phase_ == Phase::Invalid) return;
      socket_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& ec) {
        if (!ec) self->readLoop();
      });
      return;
    }
  }
  // Let other connections' work run before reading more of this one.
  asio::post(strand_, [self = shared_from_this()] { self->readLoop(); });
}

bool Connection::handleChunk(const std::uint8_t* data, std::size_t size, const ucred* creds) {
  {
    std::unique_lock lock(mutex_);
    // The kernel names no sender (no credentials, or pid 0) only for bytes queued before the
    // socket had SO_PASSCRED; up to that many are judged by the peer the kernel named at
    // accept (SO_PEERCRED), under the same executable rule below.
    bool named = creds && creds->pid != 0;
    if (!named && !client_ && size <= uncredentialed_bytes_) {
      uncredentialed_bytes_ -= size;
    } else if (!named) {
      lock.unlock();
      fail(NSXPCConnectionCodeSigningRequirementFailure, false, "message without sender credentials");
      return false;
    } else if (uncredentialed_bytes_ = 0; phase_ == Phase::AwaitingHello && peer_pid_ == 0) {
      // The service is named by the sender of its first bytes (also under socket activation,
      // where the listening socket belongs to the launcher).
      peer_pid_ = creds->pid;
      peer_uid_ = creds->uid;
    }
    if (named && (creds->pid != peer_pid_ || creds->uid != peer_uid_)) {
      lock.unlock();
      fail(NSXPCConnectionCodeSigningRequirementFailure, false, "message from a process other than the admitted peer");
      return false;
    }
    if (pinned_executable_ && !peerRunsAdmittedExecutableLocked()) {
      lock.unlock();
      fail(NSXPCConnectionCodeSigningRequirementFailure, false, "peer no longer runs the admitted executable");
      return false;
    }
  }
  reader_.append({data, size});
  for (;;) {
    auto next = reader_.next();
    if (!next) {
      fail(NSXPCConnectionInvalid, false, next.error().reason);
      return false;
    }
    if (!next->has_value()) return true;
    if (!handlePayload(**next)) return false;
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Invalid) return false;
  }
}

bool Connection::handlePayload(std::span<const std::uint8_t> payload) {
  auto frame = decode_payload(payload);
  if (!frame) {
    fail(NSXPCConnectionInvalid, false, frame.error().reason);
    return false;
  }
  Phase phase;
  {
    std::lock_guard lock(mutex_);
    phase = phase_;
  }
  if (std::holds_alternative<Hello>(*frame)) {
    if (!client_ || phase != Phase::AwaitingHello) {
      fail(NSXPCConnectionInvalid, false, "unexpected hello");
      return false;
    }
    pid_t pid;
    {
      std::lock_guard lock(mutex_);
      pid = peer_pid_;
    }
    if (!checkRequirement(pid)) {
      fail(NSXPCConnectionCodeSigningRequirementFailure, false, "service fails the code signing requirement");
      return false;
    }
    becomeOpen();
    return true;
  }
  if (phase != Phase::Open) {
    fail(NSXPCConnectionInvalid, false, "message before hello");
    return false;
  }
  if (auto* reply = std::get_if<Reply>(&*frame)) {
    std::function<void(std::vector<Value>)> callback;
    {
      std::unique_lock lock(mutex_);
      auto it = pending_.find(reply->id);
      const auto* protocol = remote_interface_.protocol();
      if (it == pending_.end() || it->second.one_way || !protocol ||
          !matches_kinds(reply->arguments, *protocol->methods[it->second.method].reply)) {
        lock.unlock();
        fail(NSXPCConnectionInvalid, false, "reply that matches no call");
        return false;
      }
      callback = std::move(it->second.reply);
      pending_.erase(it);
    }
    callback(std::move(reply->arguments));
    return true;
  }
  auto& call = std::get<Call>(*frame);
  std::shared_ptr<ExportedObject> object;
  const ProtocolDescriptor* protocol;
  {
    std::lock_guard lock(mutex_);
    object = exported_object_;
    protocol = exported_interface_.protocol();
  }
  auto index = protocol ? protocol->find(call.selector) : std::nullopt;
  if (!object || !index) {
    fail(NSXPCConnectionInvalid, false, "unknown selector");
    return false;
  }
  const auto& method = protocol->methods[*index];
  if (!matches_kinds(call.arguments, method.arguments) || method.reply.has_value() != (call.id != 0)) {
    fail(NSXPCConnectionInvalid, false, "arguments do not match the selector");
    return false;
  }
  Invocation invocation{protocol, *index, std::move(call.arguments), {}};
  if (method.reply) {
    auto state = std::make_shared<ReplyBlock::State>();
    state->connection = weak_from_this();
    state->id = call.id;
    state->kinds = &*method.reply;
    invocation.reply = ReplyBlock(std::move(state));
  }
  try {
    object->invoke(std::move(invocation));
  } catch (const std::exception&) {
    fail(NSXPCConnectionInvalid, false, "exported object threw");
    return false;
  }
  return true;
}

void Connection::fail(int code, bool interrupted, std::string_view reason, FailureReason why) {
  std::map<std::uint32_t, Pending> pending;
  pid_t pid;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Invalid) return;
    if (closing_) g_closing_with_unsent.fetch_sub(1);
    pid = peer_pid_;
    if (why == FailureReason::None) {
      why = code == NSXPCConnectionCodeSigningRequirementFailure ? FailureReason::Requirement
            : code == NSXPCConnectionInterrupted                 ? FailureReason::PeerEnded
            : !reason.empty()                                    ? FailureReason::ProtocolFault
                                                                 : FailureReason::Invalidated;
    }
    failure_ = why;
    // Only a connection that was resumed has handlers to run; a suspended one just closes.
    phase_ = Phase::Invalid;
    pending.swap(pending_);
    out_.clear();
    out_bytes_ = 0;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    fd_ = -1;
  }
  if (!reason.empty()) {
    logger().error("Invalidating connection with pid %d: %{public}@", static_cast<int>(pid), std::string(reason));
  }
  asio::post(strand_, [self = shared_from_this(), pending = std::move(pending), code, interrupted]() mutable {
    std::error_code ignored;
    self->socket_.close(ignored);
    std::function<void()> interruption, invalidation;
    {
      std::lock_guard lock(self->mutex_);
      interruption = std::move(self->interruption_handler_);
      invalidation = std::move(self->invalidation_handler_);
    }
    if (interrupted && interruption) interruption();
    Error error;
    {
      std::lock_guard lock(self->mutex_);
      error = self->makeError(code);
    }
    for (auto& [id, p] : pending) {
      if (p.error_handler) p.error_handler(error);
    }
    pending.clear();
    if (invalidation) invalidation();
    std::shared_ptr<Connection> keep;
    {
      std::lock_guard lock(self->mutex_);
      self->exported_object_.reset();
      keep = std::move(self->self_);
    }
  });
}

}  // namespace xpc
