#pragma once

// The SSH wire encoding (RFC 4251 section 5) of keys and key files: big-endian uint32, strings
// with a uint32 length, and mpint. The reader checks every length against the bytes left
// before it hands anything out, and hands out views into its input, so nothing is copied or
// allocated from a length it has not checked.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string_view>

#include "common/ssh/codec_error.h"

namespace ssh::wire {

// The largest mpint magnitude accepted, in bytes (16384 bits: the largest RSA modulus OpenSSH
// reads).
inline constexpr std::size_t kMaxMpintBytes = 16384 / 8;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t remaining() const { return data_.size(); }

  CodecResult<std::uint8_t> u8() {
    if (data_.empty()) return std::unexpected(codec_error::length());
    const std::uint8_t v = data_[0];
    data_ = data_.subspan(1);
    return v;
  }

  CodecResult<std::uint32_t> u32() {
    if (data_.size() < 4) return std::unexpected(codec_error::length());
    const std::uint32_t v = std::uint32_t{data_[0]} << 24 | std::uint32_t{data_[1]} << 16 |
                            std::uint32_t{data_[2]} << 8 | data_[3];
    data_ = data_.subspan(4);
    return v;
  }

  CodecResult<std::span<const std::uint8_t>> bytes(std::size_t n) {
    if (n > data_.size()) return std::unexpected(codec_error::length());
    const auto out = data_.first(n);
    data_ = data_.subspan(n);
    return out;
  }

  CodecResult<std::span<const std::uint8_t>> string() {
    const auto n = u32();
    if (!n) return std::unexpected(n.error());
    return bytes(*n);
  }

  // A string read as text (an algorithm name, a comment): the bytes as they are.
  CodecResult<std::string_view> text() {
    const auto s = string();
    if (!s) return std::unexpected(s.error());
    return std::string_view(reinterpret_cast<const char*>(s->data()), s->size());
  }

  // A non-negative mpint in its one canonical form (no needless leading zero byte, no sign bit
  // set), at most kMaxMpintBytes long; the magnitude without its leading zero.
  CodecResult<std::span<const std::uint8_t>> mpint() {
    auto s = string();
    if (!s) return std::unexpected(s.error());
    auto v = *s;
    if (!v.empty() && (v[0] & 0x80) != 0) return std::unexpected(codec_error::mpint());  // negative
    if (!v.empty() && v[0] == 0) {
      if (v.size() == 1 || (v[1] & 0x80) == 0) return std::unexpected(codec_error::mpint());
      v = v.subspan(1);
    }
    if (v.size() > kMaxMpintBytes) return std::unexpected(codec_error::length());
    return v;
  }

  // Everything left.
  std::span<const std::uint8_t> rest() {
    const auto out = data_;
    data_ = {};
    return out;
  }

  // Nothing may be left.
  CodecResult<void> finish() const {
    if (!data_.empty()) return std::unexpected(codec_error::trailing_data(data_.size()));
    return {};
  }

 private:
  std::span<const std::uint8_t> data_;
};

// Appends to a byte container (std::vector or base::SecretBytes). Lengths that do not fit a
// uint32 throw std::length_error: callers size their input far below that.
template <class Buffer>
class Writer {
 public:
  explicit Writer(Buffer& out) : out_(out) {}

  void u8(std::uint8_t v) { out_.push_back(v); }

  void u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out_.insert(out_.end(), b, b + 4);
  }

  void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

  void string(std::span<const std::uint8_t> bytes) {
    u32(checked_length(bytes.size()));
    raw(bytes);
  }

  void text(std::string_view s) { string({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }

  // `magnitude` big-endian, without leading zero bytes.
  void mpint(std::span<const std::uint8_t> magnitude) {
    const bool pad = !magnitude.empty() && (magnitude[0] & 0x80) != 0;
    u32(checked_length(magnitude.size() + (pad ? 1 : 0)));
    if (pad) out_.push_back(0);
    raw(magnitude);
  }

 private:
  static std::uint32_t checked_length(std::size_t n) {
    if (n > 0xffffffffu) throw std::length_error("SSH string longer than 4 GiB");
    return static_cast<std::uint32_t>(n);
  }

  Buffer& out_;
};

// A Writer buffer that only counts, so that a real buffer can be reserved to its final size by
// writing the same fields twice.
struct SizeCounter {
  struct Position {};
  std::size_t size = 0;
  void push_back(std::uint8_t) { ++size; }
  Position end() const { return {}; }
  template <class It>
  void insert(Position, It first, It last) {
    size += static_cast<std::size_t>(std::distance(first, last));
  }
};

}  // namespace ssh::wire
