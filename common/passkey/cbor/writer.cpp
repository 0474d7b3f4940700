/*
 * Appends CBOR items to one growing byte buffer. Integers, strings, arrays, maps and tags go
 * through head, which packs the major type and a value, length or count into the shortest form; a
 * string's bytes follow it. Nothing checks nesting, so after array(n) or map(n) the caller must
 * write exactly n items or n key-value pairs.
 */
#include "common/passkey/cbor/writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace passkey::cbor {

// The top three bits hold the major type, the low five the argument itself or, from 24 to 27, its
// width. For 1000 and major 0 this gives 0x19, then 03 E8.
void Writer::head(std::uint8_t major, std::uint64_t argument) {
  const std::uint8_t type = static_cast<std::uint8_t>(major << 5);
  auto be = [&](int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(argument >> (8 * i)));
  };
  if (argument < 24) {
    out_.push_back(static_cast<std::uint8_t>(type | argument));
  } else if (argument <= 0xFF) {
    out_.push_back(type | 24);
    be(1);
  } else if (argument <= 0xFFFF) {
    out_.push_back(type | 25);
    be(2);
  } else if (argument <= 0xFFFFFFFF) {
    out_.push_back(type | 26);
    be(4);
  } else {
    out_.push_back(type | 27);
    be(8);
  }
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  head(0, value);
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  if (value >= 0) {
    head(0, static_cast<std::uint64_t>(value));
  } else {
    // CBOR stores a negative n as -1 - n, so -100 becomes 99. Adding one before negating keeps the
    // smallest int64 from overflowing.
    head(1, static_cast<std::uint64_t>(-(value + 1)));
  }
  return *this;
}

Writer& Writer::bytes(std::span<const std::uint8_t> value) {
  head(2, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

Writer& Writer::text(std::string_view value) {
  head(3, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

Writer& Writer::array(std::uint64_t count) {
  head(4, count);
  return *this;
}

Writer& Writer::map(std::uint64_t count) {
  head(5, count);
  return *this;
}

Writer& Writer::tag(std::uint64_t number) {
  head(6, number);
  return *this;
}

Writer& Writer::boolean(bool value) {
  out_.push_back(value ? 0xF5 : 0xF4);
  return *this;
}

Writer& Writer::null() {
  out_.push_back(0xF6);
  return *this;
}

Writer& Writer::float64(double value) {
  out_.push_back(0xFB);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 7; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return *this;
}

Writer& Writer::raw(std::span<const std::uint8_t> encoded) {
  out_.insert(out_.end(), encoded.begin(), encoded.end());
  return *this;
}

std::vector<std::uint8_t> encoded_integer(std::int64_t value) { return Writer().integer(value).take(); }

std::vector<std::uint8_t> encoded_text(std::string_view value) { return Writer().text(value).take(); }

bool canonical_less(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Length decides first; bytes are compared only between keys of equal length.
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace passkey::cbor
