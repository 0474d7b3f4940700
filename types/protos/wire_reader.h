#pragma once

// Internal to the stored-format readers: the wire primitives (varints, tags, lengths, skipping an
// unknown field or group) under the stored form's rules, shared by the descriptor-driven check
// (wire_check.cpp) and the hand-written readers of messages that have no descriptor.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "types/protos/wire_check.h"

namespace protos::wire {

enum WireType : std::uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

inline constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// One pass over one input; remembers the first failure with its offset from `begin`. Each
// reading function leaves `p` after what it read and returns false on a failure.
class Reader {
 public:
  explicit Reader(const std::uint8_t* begin) : begin_(begin) {}

  bool saw_group() const { return saw_group_; }
  const std::string& error() const { return error_; }

  bool fail(const std::uint8_t* at, std::string_view what) {
    error_ = std::string(what) + " at offset " + std::to_string(at - begin_);
    return false;
  }

  // Any varint: at most ten bytes, the tenth no more than 1.
  bool varint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
    if (p < end && *p < 0x80) [[likely]] {
      value = *p++;
      return true;
    }
    const std::uint8_t* start = p;
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (p == end) return fail(start, "input ends inside a varint");
      const std::uint8_t byte = *p++;
      // A tenth byte above 1 either carries bits beyond 64 or announces an eleventh byte.
      if (i == 9 && byte > 1) break;
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) return true;
    }
    return fail(start, "varint over ten bytes or beyond 64 bits");
  }

  // A varint of at most five bytes whose value fits 32 bits (tags, lengths, uint32 values).
  bool varint32(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value, std::string_view what) {
    const std::uint8_t* start = p;
    if (!varint(p, end, value)) return false;
    if (p - start > 5 || value > kMax32) return fail(start, std::string(what) + " is not a 32-bit varint");
    return true;
  }

  // A length prefix followed by that many bytes; leaves `p` at the payload.
  bool length_delimited(const std::uint8_t*& p, const std::uint8_t* end, bool sub_message, std::uint64_t& length) {
    const std::uint8_t* start = p;
    // A sub-message's length may be any varint; libprotobuf refuses one over five bytes on its own.
    if (!(sub_message ? varint(p, end, length) : varint32(p, end, length, "length"))) return false;
    if (length > static_cast<std::uint64_t>(end - p)) return fail(start, "length runs past the end of its input");
    return true;
  }

  bool tag(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& number, std::uint32_t& wire_type) {
    const std::uint8_t* start = p;
    std::uint64_t value;
    if (p < end && *p < 0x80) [[likely]] {
      value = *p++;
    } else if (!varint32(p, end, value, "tag")) {
      return false;
    }
    number = static_cast<std::uint32_t>(value >> 3);
    wire_type = static_cast<std::uint32_t>(value & 7);
    if (number == 0) return fail(start, "field number 0");
    if (wire_type > kFixed32) return fail(start, "invalid wire type " + std::to_string(wire_type));
    return true;
  }

  // Skips the value of a field the message does not know, whose tag started at `at`, inside a
  // message `depth` levels below the top. A group is skipped to its end tag.
  bool unknown(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at, std::uint32_t number,
               std::uint32_t wire_type, int depth) {
    std::uint64_t value;
    switch (wire_type) {
      case kVarint: return varint(p, end, value);
      case kFixed64:
        if (end - p < 8) return fail(at, "input ends inside a fixed64 field");
        p += 8;
        return true;
      case kFixed32:
        if (end - p < 4) return fail(at, "input ends inside a fixed32 field");
        p += 4;
        return true;
      case kLengthDelimited:
        if (!length_delimited(p, end, false, value)) return false;
        p += value;
        return true;
      case kStartGroup: saw_group_ = true; return group(p, end, at, number, depth + 1);
      default: return fail(at, "end-group tag closes no group");
    }
  }

 private:
  bool group(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at, std::uint32_t number, int depth) {
    if (depth > kMaxNesting) return fail(at, "nesting deeper than 100 levels");
    while (p < end) {
      const std::uint8_t* field_at = p;
      std::uint32_t field_number, wire_type;
      if (!tag(p, end, field_number, wire_type)) return false;
      if (wire_type == kEndGroup) {
        if (field_number != number) return fail(field_at, "end-group tag does not match its group");
        return true;
      }
      if (!unknown(p, end, field_at, field_number, wire_type, depth)) return false;
    }
    return fail(at, "input ends inside a group");
  }

  const std::uint8_t* begin_;
  bool saw_group_ = false;
  std::string error_;
};

inline bool valid_utf8(const std::uint8_t* p, std::uint64_t length) {
  return protos::valid_utf8({reinterpret_cast<const char*>(p), static_cast<std::size_t>(length)});
}

// Whether `size` bytes may be read at all: offsets and lengths are 32-bit signed in libprotobuf.
inline bool readable_size(std::size_t size) {
  return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace protos::wire
