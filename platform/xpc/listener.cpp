#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <fcntl.h>

#include <asio/post.hpp>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/log/logger.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"

namespace xpc {
namespace {

constexpr int kActivatedFd = 3;  // SD_LISTEN_FDS_START

const oslog::Logger& logger() {
  // Never destroyed: the transport thread may log while statics are torn down at exit.
  static const oslog::Logger* log = new oslog::Logger("xpc", "listener");
  return *log;
}

// The socket systemd handed over, when this process was started by socket activation.
std::expected<std::optional<int>, std::string> activated_socket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (!pid || !fds || std::strtol(pid, nullptr, 10) != ::getpid()) return std::optional<int>();
  long count = std::strtol(fds, nullptr, 10);
  // Our children must not take the descriptors for theirs.
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (count < 1) return std::optional<int>();
  int domain = 0, type = 0, listening = 0;
  socklen_t len = sizeof(int);
  if (::getsockopt(kActivatedFd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX ||
      (len = sizeof(int), ::getsockopt(kActivatedFd, SOL_SOCKET, SO_TYPE, &type, &len)) != 0 || type != SOCK_STREAM ||
      (len = sizeof(int), ::getsockopt(kActivatedFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len)) != 0 || !listening) {
    return std::unexpected(std::string("descriptor 3 from socket activation is not a listening Unix stream socket"));
  }
  ::fcntl(kActivatedFd, F_SETFD, FD_CLOEXEC);
  for (int extra = kActivatedFd + 1; extra < kActivatedFd + count; ++extra) ::close(extra);
  return std::optional<int>(kActivatedFd);
}

// Turns on the sender's credentials for an accepted socket. A connection made while the
// listener lacked the option (one queued before an activated service set it) has it off; the
// bytes queued until now may then carry no credentials: their count is returned.
std::size_t enable_passcred(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  if (::getsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, &len) == 0 && on) return 0;
  on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

bool fits(const std::filesystem::path& path) { return path.native().size() < sizeof(sockaddr_un::sun_path); }

sockaddr_un address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return addr;
}

std::expected<int, std::string> bind_locked(const std::filesystem::path& path);

struct BoundSocket {
  int fd = -1;
  int lock = -1;  // "<socket>.lock", flock'ed while the socket listens
};

// Takes the lock beside the socket, then binds, configures and listens under a name of this
// process's own and links the socket at `path`: a client that finds the file can connect (no
// refusal while the service starts), and the file never has another mode than 0600. A
// service that holds the lock listens there: it is not probed (a probe would reach it as an
// unknown peer). A socket file whose lock is free is stale, or the service manager's: it is
// probed, and a live one is left alone. The link fails when another service got there first.
std::expected<BoundSocket, std::string> bind_socket(const std::filesystem::path& path) {
  auto lock_path = path.string() + ".lock";
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return std::unexpected("cannot open " + lock_path + ": " + std::strerror(errno));
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(lock);
    if (e == EWOULDBLOCK) return std::unexpected("a service already listens at " + path.string());
    return std::unexpected("cannot lock " + lock_path + ": " + std::strerror(e));
  }
  auto bound = bind_locked(path);
  if (!bound) {
    ::close(lock);
    return std::unexpected(bound.error());
  }
  return BoundSocket{*bound, lock};
}

std::expected<int, std::string> bind_locked(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return std::unexpected(path.string() + " exists and is not a socket");
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto addr = address(path);
    bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(probe);
    if (live) return std::unexpected("a service already listens at " + path.string());
    ::unlink(path.c_str());
  }
  static std::atomic<unsigned> counter{0};
  auto staging = path.parent_path() / ("." + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  // Only with room for the staging name; otherwise in place (a connection made meanwhile is
  // then refused).
  if (!fits(staging)) staging = path;
  ::unlink(staging.c_str());  // left by an earlier process with this id
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // Accepted sockets inherit this, so even bytes sent before accept carry credentials.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  auto addr = address(staging);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    ::close(fd);
    return std::unexpected("cannot bind " + staging.string() + ": " + std::strerror(e));
  }
  if (::chmod(staging.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(staging.c_str());
    return std::unexpected("cannot listen on " + staging.string() + ": " + std::strerror(e));
  }
  if (staging != path) {
    int linked = ::link(staging.c_str(), path.c_str());
    int e = errno;
    ::unlink(staging.c_str());
    if (linked != 0) {
      ::close(fd);
      if (e == EEXIST) return std::unexpected("a service already listens at " + path.string());
      return std::unexpected("cannot link " + path.string() + ": " + std::strerror(e));
    }
  }
  return fd;
}

}  // namespace

std::expected<std::shared_ptr<Listener>, std::string> Listener::serviceListener(const std::string& name,
                                                                              asio::any_io_executor executor) {
  auto activated = activated_socket();
  if (!activated) return std::unexpected(activated.error());
  std::optional<std::filesystem::path> bound;
  int fd, lock = -1;
  if (*activated) {
    fd = **activated;
  } else {
    auto path = socketPathForService(name);
    if (!path) return std::unexpected(path.error());
    auto bound_socket = bind_socket(*path);
    if (!bound_socket) return std::unexpected(bound_socket.error());
    fd = bound_socket->fd;
    lock = bound_socket->lock;
    bound = *path;
  }
  // Accepted sockets inherit this, so even bytes sent before accept carry credentials.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);  // (a bound socket has it already)
  return std::shared_ptr<Listener>(new Listener(std::move(executor), fd, lock, std::move(bound), activated->has_value()));
}

Listener::Listener(asio::any_io_executor executor, int fd, int lock, std::optional<std::filesystem::path> bound_path,
                   bool activated)
    : executor_(executor),
      strand_(asio::make_strand(executor)),
      acceptor_(strand_, asio::local::stream_protocol(), fd),
      lock_(lock),
      bound_path_(std::move(bound_path)),
      activated_(activated) {}

Listener::~Listener() {
  if (bound_path_ && !invalid_) ::unlink(bound_path_->c_str());
  if (lock_ >= 0) ::close(lock_);
}

void Listener::setDelegate(std::weak_ptr<ListenerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void Listener::resume() {
  asio::post(strand_, [self = shared_from_this()] { self->acceptLoop(); });
}

void Listener::invalidate() {
  {
    std::lock_guard lock(mutex_);
    if (invalid_) return;
    invalid_ = true;
  }
  // The file goes before the lock: a service that takes the lock next finds no stale socket.
  if (bound_path_) ::unlink(bound_path_->c_str());
  if (lock_ >= 0) ::close(std::exchange(lock_, -1));
  asio::post(strand_, [self = shared_from_this()] {
    std::error_code ignored;
    self->acceptor_.close(ignored);
  });
}

void Listener::acceptLoop() {
  acceptor_.async_accept(executor_, [self = shared_from_this()](const std::error_code& ec,
                                                                 asio::local::stream_protocol::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    {
      std::lock_guard lock(self->mutex_);
      if (self->invalid_) return;
    }
    if (!ec) {
      ucred peer{};
      socklen_t len = sizeof peer;
      std::size_t uncredentialed = enable_passcred(socket.native_handle());
      if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid > 0) {
        auto connection = Connection::accepted(std::move(socket), peer.pid, peer.uid, self->executor_, uncredentialed);
        std::shared_ptr<ListenerDelegate> delegate;
        {
          std::lock_guard lock(self->mutex_);
          delegate = self->delegate_.lock();
        }
        if (!delegate || !delegate->listenerShouldAcceptNewConnection(*self, connection)) connection->invalidate();
      }
    } else {
      logger().error("accept failed: %{public}@", ec.message());
    }
    self->acceptLoop();
  });
}

}  // namespace xpc
