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
  explicit Encoder(std::size_t reserve) { out_.reserve(reserve); }

  void write_nil() { out_.push_back(0xc0); }
  void write_bool(bool value) { out_.push_back(value ? 0xc3 : 0xc2); }
  void write_uint(std::uint64_t value);
  void write_int(std::int64_t value);
  void write_f64(double value);
  void write_str(std::string_view text);
  void write_array_header(std::size_t count);
  void write_map_header(std::size_t count);
  // An array header for the byte count, then each byte as a positive fixint or uint 8.
  void write_byte_array(std::span<const std::uint8_t> bytes);

  const base::SecretBytes& output() const { return out_; }
  base::SecretBytes take() { return std::move(out_); }

 private:
  void put_be(std::uint64_t value, int bytes);
  base::SecretBytes out_;
};

}  // namespace msgpack
