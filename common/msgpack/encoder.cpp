#include "common/msgpack/encoder.h"

#include <bit>
#include <cstring>

namespace msgpack {
namespace {

// Room left for an array header before the elements of an array built in place: the longest
// header (0xdd and four bytes).
constexpr std::size_t kHeaderRoom = 5;

// Each byte b as an element: b itself below 0x80, else 0xcc then b. Branch-free: the marker is
// written always and kept only for bytes above 0x7f. Returns the end of what was written.
std::uint8_t* put_elements(std::span<const std::uint8_t> bytes, std::uint8_t* p) {
  for (std::uint8_t b : bytes) {
    *p = 0xcc;
    p += b >> 7;
    *p++ = b;
  }
  return p;
}

}  // namespace

void Encoder::grow(std::size_t n) {
  std::size_t capacity = out_.size() < 256 ? 256 : out_.size();
  while (capacity - size_ < n) capacity *= 2;
  out_.resize(capacity);
}

void Encoder::put(std::span<const std::uint8_t> bytes) {
  if (!in_array_) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
    return;
  }
  array_bytes_ += bytes.size();
  std::uint8_t* p = room(2 * bytes.size());
  size_ += static_cast<std::size_t>(put_elements(bytes, p) - p);
}

void Encoder::put_be(std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(value >> shift));
}

void Encoder::write_uint(std::uint64_t v) {
  if (v < 0x80) {
    put(static_cast<std::uint8_t>(v));
  } else if (v <= 0xff) {
    put(0xcc);
    put_be(v, 1);
  } else if (v <= 0xffff) {
    put(0xcd);
    put_be(v, 2);
  } else if (v <= 0xffffffffULL) {
    put(0xce);
    put_be(v, 4);
  } else {
    put(0xcf);
    put_be(v, 8);
  }
}

void Encoder::write_int(std::int64_t v) {
  if (v >= 0) return write_uint(static_cast<std::uint64_t>(v));
  const auto bits = static_cast<std::uint64_t>(v);
  if (v >= -32) {
    put(static_cast<std::uint8_t>(bits));
  } else if (v >= -128) {
    put(0xd0);
    put_be(bits, 1);
  } else if (v >= -32768) {
    put(0xd1);
    put_be(bits, 2);
  } else if (v >= -2147483648LL) {
    put(0xd2);
    put_be(bits, 4);
  } else {
    put(0xd3);
    put_be(bits, 8);
  }
}

void Encoder::write_f64(double value) {
  put(0xcb);
  put_be(std::bit_cast<std::uint64_t>(value), 8);
}

void Encoder::write_str(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 32 && in_array_) {
    // The common case inside an array built in place (keys, tags, short names): the fixstr
    // header as 0xcc and itself, then the text, whose ASCII bytes stand for themselves.
    std::uint8_t* const start = room(2 + 2 * n);
    start[0] = 0xcc;
    start[1] = static_cast<std::uint8_t>(0xa0 | n);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t high = 0;
    for (std::size_t k = 0; k < n; ++k) high |= bytes[k];
    std::uint8_t* end = start + 2 + n;
    if (high < 0x80) {
      std::memcpy(start + 2, bytes, n);
    } else {
      end = put_elements({bytes, n}, start + 2);
    }
    size_ += static_cast<std::size_t>(end - start);
    array_bytes_ += 1 + n;
    return;
  }
  if (n < 32) {
    put(static_cast<std::uint8_t>(0xa0 | n));
  } else if (n < 256) {
    put(0xd9);
    put_be(n, 1);
  } else if (n <= 0xffff) {
    put(0xda);
    put_be(n, 2);
  } else {
    put(0xdb);
    put_be(n, 4);
  }
  put({reinterpret_cast<const std::uint8_t*>(text.data()), n});
}

void Encoder::write_array_header(std::size_t n) {
  if (n < 16) {
    put(static_cast<std::uint8_t>(0x90 | n));
  } else if (n <= 0xffff) {
    put(0xdc);
    put_be(n, 2);
  } else {
    put(0xdd);
    put_be(n, 4);
  }
}

void Encoder::write_map_header(std::size_t n) {
  if (n < 16) {
    put(static_cast<std::uint8_t>(0x80 | n));
  } else if (n <= 0xffff) {
    put(0xde);
    put_be(n, 2);
  } else {
    put(0xdf);
    put_be(n, 4);
  }
}

void Encoder::write_byte_array(std::span<const std::uint8_t> bytes) {
  write_array_header(bytes.size());
  if (!in_array_) {
    std::uint8_t* p = room(2 * bytes.size());
    size_ += static_cast<std::size_t>(put_elements(bytes, p) - p);
    return;
  }
  // Inside an array built in place each element is itself an element: a byte below 0x80
  // stays one byte, any other is 0xcc and the byte, each of those two written as 0xcc and it.
  // The markers are written always and kept only before bytes above 0x7f (room for three past
  // the last element).
  std::uint8_t* const start = room(4 * bytes.size() + 3);
  std::uint8_t* p = start;
  std::size_t high = 0;
  for (std::uint8_t b : bytes) {
    p[0] = 0xcc;
    p[1] = 0xcc;
    p[2] = 0xcc;
    high += b >> 7;
    p += (b >> 7) * 3;
    *p++ = b;
  }
  array_bytes_ += bytes.size() + high;
  size_ += static_cast<std::size_t>(p - start);
}

void Encoder::begin_byte_array_of_output() {
  array_start_ = size_;
  room(kHeaderRoom);
  size_ += kHeaderRoom;
  array_bytes_ = 0;
  in_array_ = true;
}

void Encoder::end_byte_array_of_output() {
  in_array_ = false;
  // The header goes right before the elements; the room it leaves unused is closed up.
  const std::size_t elements = array_start_ + kHeaderRoom;
  const std::size_t after_header = size_;
  write_array_header(array_bytes_);
  const std::size_t h = size_ - after_header;
  std::uint8_t header[kHeaderRoom];
  std::memcpy(header, out_.data() + after_header, h);
  size_ = after_header;
  std::uint8_t* const base = out_.data() + array_start_;
  std::memmove(base + h, base + kHeaderRoom, size_ - elements);
  std::memcpy(base, header, h);
  size_ -= kHeaderRoom - h;
}

}  // namespace msgpack
