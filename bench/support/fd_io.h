#pragma once

// Whole-buffer reads and writes on a blocking descriptor, for benchmarks that drive the wire
// by hand.

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace benchsupport {

// False once the peer closes or the descriptor fails.
inline bool read_exact(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

inline bool write_exact(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace benchsupport
