/*
 * Decodes MessagePack one item at a time, either from raw bytes or from a run of items captured
 * earlier. next turns a marker and its payload into an Item, peek shows the coming marker without
 * losing it, and capture stores a whole value as a flat list that can be read again. Payload
 * pointers refer to the input rather than to copies, so the input must outlive the items. The
 * first error is kept and stops later peek and next calls.
 */
#include "common/msgpack/decoder.h"

#include <bit>
#include <cstring>

#include "common/msgpack/rules.h"

namespace msgpack {

double Item::f() const { return std::bit_cast<double>(bits); }

// Keeps the first error, so a later failure cannot hide the cause. Returning false lets callers
// write return fail(...).
bool Decoder::fail(DecodeError error) {
  if (!error_) error_ = std::move(error);
  return false;
}

// The unit depends on the source: items in buffered mode, bytes otherwise. A marker held by peek
// already counts as consumed.
std::size_t Decoder::left() const {
  if (buffered_mode_()) return items_.size() - item_pos_;
  return input_.size() - pos_;
}

bool Decoder::read_bytes(std::size_t n, const std::uint8_t*& out) {
  // Comparing against the remaining length avoids the overflow that pos_ + n could have with a
  // huge n.
  if (input_.size() - pos_ < n) {
    pos_ = input_.size();
    return fail({decode_error::InvalidDataRead{}});
  }
  out = input_.data() + pos_;
  pos_ += n;
  return true;
}

bool Decoder::read_be(int bytes, std::uint64_t& out) {
  const std::uint8_t* p = nullptr;
  if (!read_bytes(static_cast<std::size_t>(bytes), p)) return false;
  out = 0;
  for (int k = 0; k < bytes; ++k) out = (out << 8) | p[k];
  return true;
}

// For raw input the marker byte is consumed here and held, so repeated peeks give the same answer
// and next picks it up from held_marker_. A pending octet is reported as 0xcc, the marker of an
// 8-bit unsigned integer.
bool Decoder::peek(std::uint8_t& marker, bool& octet) {
  if (error_) return false;
  octet = octet_pending_;
  if (octet_pending_) {
    marker = 0xcc;
    return true;
  }
  if (buffered_mode_()) {
    if (item_pos_ >= items_.size()) return fail({decode_error::InvalidMarkerRead{}});
    marker = items_[item_pos_].marker;
    return true;
  }
  if (!held_) {
    if (pos_ >= input_.size()) return fail({decode_error::InvalidMarkerRead{}});
    held_marker_ = input_[pos_++];
    held_ = true;
  }
  marker = held_marker_;
  return true;
}

// Fast path that copies a run of small unsigned integers without building items. It stops before
// anything else, including a 0xcc whose value byte is cut off, and leaves that for next. From the
// bytes 05 cc 80 c0 it writes 05 and 80, returns 2 and stays at c0. It returns 0 when a marker or
// octet is waiting, since reading past that would break the order.
std::size_t Decoder::take_plain_octets(std::uint8_t* out, std::size_t max) {
  if (buffered_mode_() || held_ || octet_pending_ || error_) return 0;
  const std::uint8_t* p = input_.data() + pos_;
  const std::uint8_t* const end = input_.data() + input_.size();
  std::size_t n = 0;
  while (n < max && p < end) {
    if (*p < 0x80) {
      out[n++] = *p++;
    } else if (*p == 0xcc && end - p >= 2) {
      out[n++] = p[1];
      p += 2;
    } else {
      break;
    }
  }
  pos_ = static_cast<std::size_t>(p - input_.data());
  return n;
}

bool Decoder::next(Item& it, bool count_depth) {
  if (error_) return false;
  it = Item{};
  if (octet_pending_) {
    octet_pending_ = false;
    it.marker = 0xcc;
    it.kind = ItemKind::UInt;
    it.bits = octet_;
    it.octet = true;
    return true;
  }
  if (buffered_mode_()) {
    if (item_pos_ >= items_.size()) return fail({decode_error::InvalidMarkerRead{}});
    it = items_[item_pos_++];
    return true;
  }
  std::uint8_t m = 0;
  if (held_) {
    m = held_marker_;
    held_ = false;
  } else {
    if (pos_ >= input_.size()) return fail({decode_error::InvalidMarkerRead{}});
    m = input_[pos_++];
  }
  it.marker = m;
  std::uint64_t v = 0;
  // Lengths come from at most four bytes, so the narrowing to 32 bits loses nothing.
  auto payload = [&](std::uint64_t n) {
    it.size = static_cast<std::uint32_t>(n);
    return read_bytes(static_cast<std::size_t>(n), it.data);
  };
  // Reads just the element count; the elements themselves come from later calls to next.
  auto count = [&](int bytes, ItemKind kind) {
    it.kind = kind;
    if (!read_be(bytes, v)) return false;
    it.size = static_cast<std::uint32_t>(v);
    return true;
  };
  // The type byte stands between the length and the data, so it must be read to reach the data,
  // but its value is not kept.
  auto ext = [&](std::uint64_t n) {
    it.kind = ItemKind::Ext;
    std::uint64_t type = 0;
    return read_be(1, type) && payload(n);
  };
  bool ok = true;
  // The tests run in ascending order and each relies on the ones before it. The low bits of these
  // markers carry the value or length: 0x93 is an array of 3, 0xa5 a string of 5 bytes, and 0xff
  // sign-extends to -1.
  if (m <= 0x7f) {
    it.kind = ItemKind::UInt;
    it.bits = m;
  } else if (m <= 0x8f) {
    it.kind = ItemKind::Map;
    it.size = m & 0x0f;
  } else if (m <= 0x9f) {
    it.kind = ItemKind::Array;
    it.size = m & 0x0f;
  } else if (m <= 0xbf) {
    it.kind = ItemKind::Str;
    ok = payload(m & 0x1f);
  } else if (m >= 0xe0) {
    it.kind = ItemKind::Int;
    it.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(m)));
  } else {
    switch (m) {
      case 0xc0:
        it.kind = ItemKind::Nil;
        break;
      case 0xc1:
        return fail({decode_error::TypeMismatch{m}});
      case 0xc2:
      case 0xc3:
        it.kind = ItemKind::Bool;
        it.bits = m == 0xc3;
        break;
      case 0xc4:
      case 0xc5:
      case 0xc6:
        it.kind = ItemKind::Bin;
        ok = read_be(1 << (m - 0xc4), v) && payload(v);
        // The marker's distance from the first of its group gives the width of the length field:
        // 1, 2 or 4 bytes.
        break;
      case 0xc7:
      case 0xc8:
      case 0xc9:
        ok = read_be(1 << (m - 0xc7), v) && ext(v);
        break;
      case 0xca: {
        it.kind = ItemKind::Float;
        ok = read_be(4, v);
        // Widened exactly; a NaN keeps its sign and payload bits as far as binary64 can.
        it.bits = std::bit_cast<std::uint64_t>(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(v))));
        break;
      }
      case 0xcb:
        it.kind = ItemKind::Float;
        ok = read_be(8, it.bits);
        break;
      case 0xcc:
      case 0xcd:
      case 0xce:
      case 0xcf:
        it.kind = ItemKind::UInt;
        ok = read_be(1 << (m - 0xcc), it.bits);
        break;
      case 0xd0:
      case 0xd1:
      case 0xd2:
      case 0xd3: {
        it.kind = ItemKind::Int;
        const int bytes = 1 << (m - 0xd0);
        ok = read_be(bytes, v);
        // Moves the sign bit to the top and shifts back arithmetically to extend it. For d0 80 the
        // shift is 56 and the result is -128.
        if (bytes < 8) {
          const int shift = 64 - bytes * 8;
          v = static_cast<std::uint64_t>(static_cast<std::int64_t>(v << shift) >> shift);
        }
        it.bits = v;
        break;
      }
      case 0xd4:
      case 0xd5:
      case 0xd6:
      case 0xd7:
      case 0xd8:
        // The length is implied by the marker: 1, 2, 4, 8 or 16 bytes.
        ok = ext(1u << (m - 0xd4));
        break;
      case 0xd9:
      case 0xda:
      case 0xdb:
        it.kind = ItemKind::Str;
        ok = read_be(1 << (m - 0xd9), v) && payload(v);
        break;
      case 0xdc:
      case 0xdd:
        // Arrays and maps have no 8-bit count form, so the widths start at 2 bytes and go to 4.
        ok = count(2 << (m - 0xdc), ItemKind::Array);
        break;
      case 0xde:
      case 0xdf:
        ok = count(2 << (m - 0xde), ItemKind::Map);
        break;
      default:
        // Each marker from 0xc0 to 0xdf has a case above, so control does not get here.
        break;
    }
  }
  if (!ok) return false;
  const bool container = it.kind == ItemKind::Array || it.kind == ItemKind::Map || it.kind == ItemKind::Ext;
  // Each counted container uses one unit of budget_, and the last unit is never spent. With 3
  // units two nested levels open and the third fails.
  if (container && count_depth) {
    if (budget_ <= 1) return fail({decode_error::DepthLimitExceeded{}});
    --budget_;
  }
  return true;
}

bool Decoder::capture(Content& out) {
  if (buffered_mode_()) {
    // Already held: the value is the next run of items; view it in place.
    const std::size_t start = item_pos_;
    if (!skip_value(*this)) return false;
    out.view_ = items_.subspan(start, item_pos_ - start);
    return true;
  }
  out.owned_.clear();
  if (!capture_into(out.owned_)) return false;
  // The view is set after the capture is complete, because growing the vector while items are
  // added can move its storage.
  out.view_ = out.owned_;
  return true;
}

// Appends a value in depth-first order, each container directly followed by its children. [1, [2]]
// becomes array of 2, 1, array of 1, 2. The sizes alone are enough to find where a value ends.
bool Decoder::capture_into(std::vector<Item>& out) {
  Item it;
  if (!next(it)) return false;
  switch (it.kind) {
    case ItemKind::Str:
      // A string that is not valid UTF-8 is kept as binary instead of failing the capture.
      if (utf8_error(it.bytes())) it.kind = ItemKind::Bin;
      break;
    case ItemKind::Ext:
      return invalid_type(*this, it, "any value");
    default:
      break;
  }
  out.push_back(it);
  if (it.kind == ItemKind::Array || it.kind == ItemKind::Map) {
    // A map holds a key and a value per entry. Counting in 64 bits keeps twice a 32-bit size from
    // overflowing.
    const std::uint64_t children = it.kind == ItemKind::Map ? 2ULL * it.size : it.size;
    for (std::uint64_t k = 0; k < children; ++k) {
      if (!capture_into(out)) return false;
    }
    // Pairs with the depth that next counted when it opened this container.
    leave();
  }
  return true;
}

// Returns the first UTF-8 error, or nothing for valid text. The error holds the offset where the
// bad sequence starts and the number of bytes in its rejected prefix, or no length when the text
// ends inside a sequence. For e2 82 that is offset 0 without a length; for e2 82 41 it is offset 0
// and length 2.
std::optional<decode_error::Utf8Error> utf8_error(std::span<const std::uint8_t> v) {
  const std::size_t n = v.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t first = v[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    auto err = [&](std::optional<std::size_t> len) { return decode_error::Utf8Error{i, len}; };
    auto cont = [](std::uint8_t b) { return (b & 0xc0) == 0x80; };
    int width = 0;
    if (first >= 0xc2 && first <= 0xdf) width = 2;
    else if (first >= 0xe0 && first <= 0xef) width = 3;
    else if (first >= 0xf0 && first <= 0xf4) width = 4;
    // Width 0 covers stray continuation bytes, c0 and c1, which could only start overlong forms,
    // and f5 upwards, which lie beyond U+10FFFF.
    if (width == 0) return err(1);
    if (i + 1 >= n) return err(std::nullopt);
    const std::uint8_t second = v[i + 1];
    bool second_ok = cont(second);
    // Some lead bytes narrow the range of the second byte: e0 and f0 to exclude overlong forms, ed
    // to exclude surrogates, and f4 to stay within U+10FFFF.
    if (width == 3) {
      second_ok = (first == 0xe0 && second >= 0xa0 && second <= 0xbf) ||
                  (first >= 0xe1 && first <= 0xec && cont(second)) ||
                  (first == 0xed && second >= 0x80 && second <= 0x9f) || (first >= 0xee && cont(second));
    } else if (width == 4) {
      second_ok = (first == 0xf0 && second >= 0x90 && second <= 0xbf) ||
                  (first >= 0xf1 && first <= 0xf3 && cont(second)) || (first == 0xf4 && second >= 0x80 && second <= 0x8f);
    }
    if (!second_ok) return err(1);
    for (int k = 2; k < width; ++k) {
      if (i + static_cast<std::size_t>(k) >= n) return err(std::nullopt);
      if (!cont(v[i + static_cast<std::size_t>(k)])) return err(static_cast<std::size_t>(k));
    }
    i += static_cast<std::size_t>(width);
  }
  return std::nullopt;
}

}  // namespace msgpack
