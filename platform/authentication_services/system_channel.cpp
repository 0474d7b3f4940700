/*
 * Reads and writes line-feed-terminated lines on a connected stream socket. start() stores the two
 * handlers and begins a chain in which a finished read hands over one line and asks for the next,
 * until an error, the end of the stream or close() breaks it. Reads complete on the executor,
 * while sending happens in the calling thread. The channel has to be owned by a shared_ptr,
 * because a pending read holds only a weak reference to it.
 */
#include "platform/authentication_services/system_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio/read_until.hpp>

#include <cerrno>

#include "platform/authentication_services/system_channel_codec.h"

namespace authentication_services {

SystemChannel::SystemChannel(asio::any_io_executor executor, int fd) : descriptor_(executor, fd) {}

std::shared_ptr<SystemChannel> SystemChannel::adopt(asio::any_io_executor executor, int fd) {
  return std::shared_ptr<SystemChannel>(new SystemChannel(std::move(executor), fd));
}

SystemChannel::~SystemChannel() = default;

void SystemChannel::start(LineHandler onLine, EndHandler onEnd) {
  on_line_ = std::move(onLine);
  on_end_ = std::move(onEnd);
  readNext();
}

void SystemChannel::readNext() {
  if (!descriptor_.is_open() || ended_) return;
  // One byte more than a line may hold: a full buffer without a line feed is a line too long.
  asio::async_read_until(
      descriptor_, asio::dynamic_buffer(buffer_, kMaxChannelLineSize + 1), '\n',
      [weak = weak_from_this()](const std::error_code& error, std::size_t size) {
        auto self = weak.lock();
        // close() may have run while this completion was already queued.
        if (!self || !self->descriptor_.is_open() || self->ended_) return;
        if (!error) {
          // `size` counts up to and including the line feed: with "ab\ncd" buffered it is 3, the
          // line is "ab" and "cd" stays for the next read.
          std::string line = self->buffer_.substr(0, size - 1);
          self->buffer_.erase(0, size);
          // A copy: the handler may close the channel, which drops the stored one.
          if (auto onLine = self->on_line_) onLine(std::move(line));
          self->readNext();
          return;
        }
        if (error == asio::error::operation_aborted) return;
        self->ended_ = true;
        std::optional<std::string> fault;
        if (error == asio::error::not_found) {
          fault = "a line longer than 1 MiB";
        } else if (error == asio::error::eof) {
          if (!self->buffer_.empty()) fault = "the stream ended inside a line";
        } else {
          fault = "reading failed: " + error.message();
        }
        // Moved out before the call, so the handler may itself call close().
        if (auto onEnd = std::move(self->on_end_)) onEnd(std::move(fault));
      });
}

bool SystemChannel::send(std::string_view line) {
  if (!descriptor_.is_open()) return false;
  const int fd = descriptor_.native_handle();
  while (!line.empty()) {
    // MSG_NOSIGNAL: a peer that went away is an answer (false), not SIGPIPE.
    ssize_t n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    if (n > 0) {
      line.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket's send buffer is full: block this thread, without a time limit, until it
      // drains.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

void SystemChannel::shutdownSending() {
  if (descriptor_.is_open()) ::shutdown(descriptor_.native_handle(), SHUT_WR);
}

void SystemChannel::close() {
  on_line_ = nullptr;
  on_end_ = nullptr;
  std::error_code ignored;
  descriptor_.close(ignored);
}

}  // namespace authentication_services
