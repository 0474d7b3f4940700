#include "common/msgpack/encoder.h"

#include <bit>

namespace msgpack {

void Encoder::put_be(std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Encoder::write_uint(std::uint64_t v) {
  if (v < 0x80) {
    out_.push_back(static_cast<std::uint8_t>(v));
  } else if (v <= 0xff) {
    out_.push_back(0xcc);
    put_be(v, 1);
  } else if (v <= 0xffff) {
    out_.push_back(0xcd);
    put_be(v, 2);
  } else if (v <= 0xffffffffULL) {
    out_.push_back(0xce);
    put_be(v, 4);
  } else {
    out_.push_back(0xcf);
    put_be(v, 8);
  }
}

void Encoder::write_int(std::int64_t v) {
  if (v >= 0) return write_uint(static_cast<std::uint64_t>(v));
  const auto bits = static_cast<std::uint64_t>(v);
  if (v >= -32) {
    out_.push_back(static_cast<std::uint8_t>(bits));
  } else if (v >= -128) {
    out_.push_back(0xd0);
    put_be(bits, 1);
  } else if (v >= -32768) {
    out_.push_back(0xd1);
    put_be(bits, 2);
  } else if (v >= -2147483648LL) {
    out_.push_back(0xd2);
    put_be(bits, 4);
  } else {
    out_.push_back(0xd3);
    put_be(bits, 8);
  }
}

void Encoder::write_f64(double value) {
  out_.push_back(0xcb);
  put_be(std::bit_cast<std::uint64_t>(value), 8);
}

void Encoder::write_str(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 32) {
    out_.push_back(static_cast<std::uint8_t>(0xa0 | n));
  } else if (n < 256) {
    out_.push_back(0xd9);
    put_be(n, 1);
  } else if (n <= 0xffff) {
    out_.push_back(0xda);
    put_be(n, 2);
  } else {
    out_.push_back(0xdb);
    put_be(n, 4);
  }
  out_.insert(out_.end(), text.begin(), text.end());
}

void Encoder::write_array_header(std::size_t n) {
  if (n < 16) {
    out_.push_back(static_cast<std::uint8_t>(0x90 | n));
  } else if (n <= 0xffff) {
    out_.push_back(0xdc);
    put_be(n, 2);
  } else {
    out_.push_back(0xdd);
    put_be(n, 4);
  }
}

void Encoder::write_map_header(std::size_t n) {
  if (n < 16) {
    out_.push_back(static_cast<std::uint8_t>(0x80 | n));
  } else if (n <= 0xffff) {
    out_.push_back(0xde);
    put_be(n, 2);
  } else {
    out_.push_back(0xdf);
    put_be(n, 4);
  }
}

void Encoder::write_byte_array(std::span<const std::uint8_t> bytes) {
  write_array_header(bytes.size());
  std::size_t extra = 0;
  for (std::uint8_t b : bytes) extra += b >> 7;
  const std::size_t start = out_.size();
  out_.resize(start + bytes.size() + extra);
  std::uint8_t* p = out_.data() + start;
  for (std::uint8_t b : bytes) {
    // Branch-free: the marker is written always and kept only for bytes above 0x7f.
    *p = 0xcc;
    p += b >> 7;
    *p++ = b;
  }
}

}  // namespace msgpack
