#pragma once

// One end of the system channel: a connected stream socket that carries lines (the messages of
// system_channel_codec.h). The system makes the pair with socketpair(2), so no other process can
// reach it, and hands the extension its end as a descriptor (3 unless told otherwise).
//
// Reading runs on the given executor: one line at a time, each at most 1 MiB before its line
// feed, handed over without its line feed. Writing sends a whole line at once from the calling
// thread. Used on one executor (the main actor) only.

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace authentication_services {

class SystemChannel : public std::enable_shared_from_this<SystemChannel> {
 public:
  using LineHandler = std::function<void(std::string line)>;
  // The peer's side ended: cleanly (the end of the stream after a whole line) or with the fault
  // named (a line longer than 1 MiB, the stream ending inside a line, a read error).
  using EndHandler = std::function<void(std::optional<std::string> fault)>;

  // Takes ownership of the connected socket `fd`.
  static std::shared_ptr<SystemChannel> adopt(asio::any_io_executor executor, int fd);
  ~SystemChannel();
  SystemChannel(const SystemChannel&) = delete;
  SystemChannel& operator=(const SystemChannel&) = delete;

  // Starts reading; `onLine` for each line, then `onEnd` once. Nothing is read after close().
  void start(LineHandler onLine, EndHandler onEnd);
  // Sends `line` (its line feed included); false when the peer is gone or the channel is closed.
  bool send(std::string_view line);
  // Tells the peer that no more lines come from this side (it reads the end of the stream); this
  // side can still read.
  void shutdownSending();
  // Stops reading and closes the socket; no handler runs afterwards.
  void close();
  bool isOpen() const { return descriptor_.is_open(); }

 private:
  SystemChannel(asio::any_io_executor executor, int fd);
  void readNext();

  asio::posix::stream_descriptor descriptor_;
  std::string buffer_;
  LineHandler on_line_;
  EndHandler on_end_;
  bool ended_ = false;
};

}  // namespace authentication_services
