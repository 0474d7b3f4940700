#pragma once

// MessagePack writer of the stored passkey: every count, length and number in its shortest
// form, floats always as float 64, byte strings as arrays of unsigned integers (never bin).
// The output is a wiped container: what is written may hold private keys.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/base/secret_bytes.h"

namespace msgpack {

class Encoder {
 public:
  Encoder() = default;
  explicit Encoder(std::size_t reserve) { out_.resize(reserve); }

  void write_nil() { put(0xc0); }
  void write_bool(bool value) { put(value ? 0xc3 : 0xc2); }
  void write_uint(std::uint64_t value);
  void write_int(std::int64_t value);
  void write_f64(double value);
  void write_str(std::string_view text);
  void write_array_header(std::size_t count);
  void write_map_header(std::size_t count);
  // An array header for the byte count, then each byte as a positive fixint or uint 8.
  void write_byte_array(std::span<const std::uint8_t> bytes);

  // Everything written between these two becomes one byte array, as if it had been encoded
  // apart and then written with write_byte_array: the stored envelope holds its payload so.
  // Writing it in place saves building the payload first and reading it again. Not nested.
  void begin_byte_array_of_output();
  void end_byte_array_of_output();

  // What was written so far.
  const base::SecretBytes& output() const {
    out_.resize(size_);
    return out_;
  }
  base::SecretBytes take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
  }

 private:
  // Room for `n` more bytes at the end of what was written.
  std::uint8_t* room(std::size_t n) {
    if (out_.size() - size_ < n) grow(n);
    return out_.data() + size_;
  }
  void grow(std::size_t n);
  // One byte of the encoding: as it is, or as an element of the array being built.
  void put(std::uint8_t byte) {
    std::uint8_t* p = room(2);
    if (!in_array_) {
      *p = byte;
      ++size_;
      return;
    }
    ++array_bytes_;
    p[0] = 0xcc;
    const std::size_t marker = byte >> 7;
    p[marker] = byte;
    size_ += 1 + marker;
  }
  void put(std::span<const std::uint8_t> bytes);
  void put_be(std::uint64_t value, int bytes);

  // The buffer grows ahead of what is written (size_); output() and take() trim it.
  mutable base::SecretBytes out_;
  std::size_t size_ = 0;
  bool in_array_ = false;
  std::size_t array_start_ = 0;  // where the array's header goes
  std::size_t array_bytes_ = 0;  // its element count so far
};

}  // namespace msgpack
