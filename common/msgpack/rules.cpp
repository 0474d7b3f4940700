/*
 * Reads typed values, sequences, record keys, variant names and union keys by pulling items from a
 * Decoder and checking their kind and range. A failure is recorded in the decoder and reported as
 * false, so callers just pass the false on. A sequence is opened from an item already read,
 * stepped with seq_next before each element and closed with seq_end, which tells a normal end from
 * a failure. Several rules differ between input bytes and buffered content, in what they accept or
 * in the error they give.
 */
#include "common/msgpack/rules.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/base/error.h"

namespace msgpack {
namespace {

// These texts follow "expected " in the error messages, so a change here changes the diagnostics.
constexpr std::string_view kFieldIdentifier = "field identifier";
constexpr std::string_view kVariantIdentifier = "variant identifier";
constexpr std::string_view kUnionKey = "\"t\", \"c\", or other ignored fields";

std::string_view text_of(const Item& it) { return {reinterpret_cast<const char*>(it.data), it.size}; }

// In buffered content an integer key must be in positive fixint, uint 8 or uint 64 form.
bool key_width_ok(const Decoder& d, const Item& it) {
  // The key 5 written as the single byte 0x05 passes in both modes; written as uint 16 (0xcd 0x00
  // 0x05) it passes only when read straight from the input.
  return !d.buffered() || it.marker <= 0x7f || it.marker == 0xcc || it.marker == 0xcf;
}

// Copies the valid stretches and puts U+FFFD in place of each invalid one: the bytes 0x61 0xff
// 0x62 become "a", the replacement character and "b".
std::string replace_invalid_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  while (!bytes.empty()) {
    const auto err = utf8_error(bytes);
    const std::size_t good = err ? err->valid_up_to : bytes.size();
    out.append(reinterpret_cast<const char*>(bytes.data()), good);
    if (!err) break;
    out += "\xEF\xBF\xBD";
    // Without an error length the text ends inside a sequence, so the whole tail goes under one
    // replacement character and the loop ends.
    const std::size_t bad = err->error_len ? *err->error_len : bytes.size() - good;
    bytes = bytes.subspan(good + bad);
  }
  return out;
}

// The position of the first equal name, or -1; callers use it as the field or variant index, so
// the order of the names matters.
int match_name(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return static_cast<int>(k);
  }
  return -1;
}

// An integer item's value as a wide number; false for any other kind.
bool integer_value(const Item& it, __int128& out) {
  if (it.kind == ItemKind::UInt) {
    out = static_cast<__int128>(it.u());
    return true;
  }
  if (it.kind == ItemKind::Int) {
    out = it.i();
    return true;
  }
  return false;
}

// The 128-bit type holds the full range of both signed and unsigned 64-bit values, so one
// comparison serves every width. `out` is set before the range check and may be narrowed only
// after a true return. For a u8, 300 is an invalid value, while a text is an invalid type.
bool read_integer(Decoder& d, __int128 lo, __int128 hi, std::string_view expected, __int128& out) {
  Item it;
  if (!d.next(it)) return false;
  if (!integer_value(it, out)) return invalid_type(d, it, expected);
  if (out < lo || out > hi) return invalid_value(d, it, expected);
  return true;
}

}  // namespace

// ---- Error texts ----

std::string float_text(double value) {
  // NaN and the infinities have no digits and exponent to take apart below, so they are answered
  // first.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same double;
  // the rest only moves the decimal point and never rounds.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const long exponent = std::strtol(std::string(sci.substr(e + 1)).c_str(), nullptr, 10);
  // 1.5e+02 has the digits "15" and point 3, so one zero is appended: "150". 1.5e-03 has point -2,
  // giving "0.0015". 1.25e+01 has point 2, inside the three digits, giving "12.5".
  const long point = exponent + 1;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= n) {
    out += digits + std::string(static_cast<std::size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string found_text(const Item& it) {
  switch (it.kind) {
    case ItemKind::Nil:
      return "unit value";
    case ItemKind::Bool:
      return it.bits ? "boolean `true`" : "boolean `false`";
    case ItemKind::UInt:
      return "integer `" + std::to_string(it.u()) + "`";
    case ItemKind::Int:
      return "integer `" + std::to_string(it.i()) + "`";
    case ItemKind::Float: {
      std::string text = float_text(it.f());
      // A whole number such as 3 is shown as `3.0`, which keeps it apart from an integer in the
      // message; NaN and the infinities stay as they are.
      if (std::isfinite(it.f()) && text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case ItemKind::Str:
      // Only valid UTF-8 reaches the quoting below; any other text is described like a bin.
      if (utf8_error(it.bytes())) return "byte array";
      return "string " + base::debug_quote(text_of(it));
    case ItemKind::Bin:
      return "byte array";
    case ItemKind::Array:
      return "sequence";
    case ItemKind::Map:
      return "map";
    case ItemKind::Ext:
      return "newtype struct";
  }
  return "unit value";
}

// Passes on the false that fail() returns, so a reader can record an error and leave in one return
// statement.
bool syntax(Decoder& d, std::string text) { return d.fail({decode_error::Syntax{std::move(text)}}); }

// For an item of the wrong kind; invalid_value below is for one of the right kind whose value does
// not fit.
bool invalid_type(Decoder& d, const Item& found, std::string_view expected) {
  return syntax(d, "invalid type: " + found_text(found) + ", expected " + std::string(expected));
}

bool invalid_value(Decoder& d, const Item& found, std::string_view expected) {
  return invalid_value_text(d, found_text(found), expected);
}

bool invalid_value_text(Decoder& d, std::string_view found, std::string_view expected) {
  return syntax(d, "invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

bool invalid_length(Decoder& d, std::size_t length, std::string_view expected) {
  return syntax(d, "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

bool missing_field(Decoder& d, std::string_view field) {
  return syntax(d, "missing field `" + std::string(field) + "`");
}

bool duplicate_field(Decoder& d, std::string_view field) {
  return syntax(d, "duplicate field `" + std::string(field) + "`");
}

bool unknown_variant(Decoder& d, std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  // Two names are joined with "or"; any other number is listed after "one of".
  if (names.size() == 2) {
    text += "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    text += "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k > 0) text += ", ";
      text += "`" + std::string(names[k]) + "`";
    }
  }
  return syntax(d, std::move(text));
}

// ---- Scalars ----

bool read_u8(Decoder& d, std::uint8_t& out) {
  __int128 v = 0;
  if (!read_integer(d, 0, 255, "u8", v)) return false;
  out = static_cast<std::uint8_t>(v);
  return true;
}

bool read_u32(Decoder& d, std::uint32_t& out) {
  __int128 v = 0;
  if (!read_integer(d, 0, 4294967295LL, "u32", v)) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool read_u64(Decoder& d, std::uint64_t& out) {
  __int128 v = 0;
  // The limit is widened to 128 bits before the comparison because it does not fit a signed 64-bit
  // integer.
  if (!read_integer(d, 0, static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()), "u64", v)) return false;
  out = static_cast<std::uint64_t>(v);
  return true;
}

bool read_i64(Decoder& d, std::int64_t& out) {
  __int128 v = 0;
  // An unsigned item above the signed maximum keeps its true value in the wide type, so it fails
  // here instead of turning negative.
  if (!read_integer(d, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64", v)) {
    return false;
  }
  out = static_cast<std::int64_t>(v);
  return true;
}

// Integers are accepted as well as floats; those beyond 2^53 in magnitude may be rounded to the
// nearest double.
bool read_f64(Decoder& d, double& out) {
  Item it;
  if (!d.next(it)) return false;
  switch (it.kind) {
    case ItemKind::Float:
      out = it.f();
      return true;
    case ItemKind::UInt:
      out = static_cast<double>(it.u());
      return true;
    case ItemKind::Int:
      out = static_cast<double>(it.i());
      return true;
    default:
      return invalid_type(d, it, "f64");
  }
}

bool read_bool(Decoder& d, bool& out) {
  Item it;
  if (!d.next(it)) return false;
  if (it.kind != ItemKind::Bool) return invalid_type(d, it, "a boolean");
  out = it.bits != 0;
  return true;
}

bool read_text(Decoder& d, std::string& out) {
  static constexpr std::string_view kExpected = "a string";
  Item it;
  if (!d.next(it)) return false;
  if (it.kind == ItemKind::Str) {
    // Invalid UTF-8 in a str fails with the position of the bad bytes, while in a bin it gives a
    // syntax error that mentions only a byte array.
    if (auto err = utf8_error(it.bytes())) return d.fail({*err});
  } else if (it.kind == ItemKind::Bin && !it.octet) {
    if (utf8_error(it.bytes())) return invalid_value_text(d, "byte array", kExpected);
  } else {
    return invalid_type(d, it, kExpected);
  }
  out.assign(text_of(it));
  return true;
}

// A nil is consumed here, but a value that is present is only peeked at, so the caller must read
// it next.
bool read_option(Decoder& d, bool& present) {
  std::uint8_t marker = 0;
  bool octet = false;
  if (!d.peek(marker, octet)) return false;
  // Tested before the marker is compared with nil, since an element of a bin is plain data and
  // cannot stand for an absent value. It is read only so that the error can describe it.
  if (octet) {
    Item it;
    return d.next(it) && invalid_type(d, it, "option");
  }
  present = marker != 0xc0;
  if (!present) {
    Item it;
    return d.next(it);
  }
  return true;
}

bool skip_value(Decoder& d) {
  Item it;
  if (!d.next(it)) return false;
  if (it.kind == ItemKind::Array || it.kind == ItemKind::Map) {
    // Counted in 64 bits because a map's entry count is a 32-bit number and doubling it could
    // wrap.
    const std::uint64_t children = it.kind == ItemKind::Map ? 2ULL * it.size : it.size;
    for (std::uint64_t k = 0; k < children; ++k) {
      if (!skip_value(d)) return false;
    }
  }
  // Gives back the level that next() took, after the children, so that they count as nested. The
  // early returns above need no such step, as a failure ends the run.
  if (it.kind == ItemKind::Array || it.kind == ItemKind::Map || it.kind == ItemKind::Ext) d.leave();
  return true;
}

// The result is a hint and may be below `count`, even 0, so the collection must still be able to
// grow. With count 1000000, 500 bytes left, 32-byte elements and a large cap, 500 elements are
// wanted, or 16000 bytes; if the allowance holds only 8000, the answer is 250.
std::size_t reserve_hint(Decoder& d, std::uint64_t count, std::size_t element_size, std::size_t cap) {
  constexpr std::size_t kMaxReserveBytes = 1 << 20;
  // Keeps the divisions below from dividing by zero.
  element_size = std::max<std::size_t>(element_size, 1);
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>({count, d.left(), kMaxReserveBytes / element_size, cap}));
  return d.take_reservation(wanted * element_size) / element_size;
}

// ---- Sequences ----

bool open_seq(Decoder& d, const Item& it, std::string_view expected, SeqReader& seq) {
  seq = SeqReader{};
  if (it.kind == ItemKind::Array) {
    seq.length = it.size;
    return true;
  }
  // A bin can stand in for an array of its bytes only when read from the input; in buffered
  // content it is an invalid type. Its payload has already been consumed, so elements come from
  // `data`.
  if (it.kind == ItemKind::Bin && !d.buffered()) {
    seq.length = it.size;
    seq.octets = true;
    seq.data = it.data;
    return true;
  }
  return invalid_type(d, it, expected);
}

// False means either the end or an earlier failure, and seq_end tells them apart. After true the
// caller must read exactly one element, since it is already counted as taken and a bin's byte is
// waiting in the decoder.
bool seq_next(Decoder& d, SeqReader& seq) {
  if (d.error() || seq.taken >= seq.length) return false;
  if (seq.octets) d.feed_octet(seq.data[seq.taken]);
  ++seq.taken;
  return true;
}

bool seq_end(Decoder& d, SeqReader& seq) {
  if (d.error()) return false;
  // A bin took no level of the budget, so it must not reach leave(); bytes not taken are no error.
  if (seq.octets) return true;
  // The caller stopped before the end. With 2 of 3 elements taken, input bytes give
  // LengthMismatch(2), and buffered content gives "invalid length 3, expected 2 elements in
  // sequence".
  if (seq.taken < seq.length) {
    if (!d.buffered()) return d.fail({decode_error::LengthMismatch{seq.taken}});
    const std::string expected =
        std::to_string(seq.taken) + (seq.taken == 1 ? " element in sequence" : " elements in sequence");
    return invalid_length(d, seq.length, expected);
  }
  d.leave();
  return true;
}

// ---- Records ----

bool read_field_key(Decoder& d, std::span<const std::string_view> fields, int& field) {
  Item it;
  if (!d.next(it)) return false;
  // Stays -1 for an unknown name or an index past the last field. That still returns true, so the
  // caller has to consume the value that follows the key.
  field = -1;
  switch (it.kind) {
    case ItemKind::Str:
    case ItemKind::Bin:
      // A text that is not UTF-8 names no field; neither does any other unknown name.
      field = match_name(text_of(it), fields);
      return true;
    case ItemKind::UInt:
      if (!key_width_ok(d, it)) return invalid_type(d, it, kFieldIdentifier);
      if (it.u() < fields.size()) field = static_cast<int>(it.u());
      return true;
    default:
      return invalid_type(d, it, kFieldIdentifier);
  }
}

// ---- Names and unions ----

bool read_variant_identifier(Decoder& d, const NameShape& shape, std::size_t& index) {
  Item it;
  if (!d.next(it)) return false;
  switch (it.kind) {
    case ItemKind::Str:
      if (auto err = utf8_error(it.bytes())) return d.fail({*err});
      [[fallthrough]];
    case ItemKind::Bin: {
      const int k = match_name(text_of(it), shape.names);
      // A bin is not checked for UTF-8 before the lookup, so its bytes are made printable for the
      // message.
      if (k < 0) return unknown_variant(d, replace_invalid_utf8(it.bytes()), shape.names);
      index = static_cast<std::size_t>(k);
      return true;
    }
    case ItemKind::UInt:
      if (!key_width_ok(d, it)) return invalid_type(d, it, kVariantIdentifier);
      // Unlike a record key, an index with no name is an error here: with two names, 2 is refused.
      if (it.u() >= shape.names.size()) return invalid_value(d, it, shape.index_expected);
      index = static_cast<std::size_t>(it.u());
      return true;
    default:
      return invalid_type(d, it, kVariantIdentifier);
  }
}

// Accepts a bare name or a map with one entry from the name to an empty value. The marker is
// peeked at first because on input bytes a map has to be entered without counting depth, which
// must be decided before next() is called.
bool read_member_name(Decoder& d, const NameShape& shape, std::size_t& index) {
  std::uint8_t marker = 0;
  bool octet = false;
  if (!d.peek(marker, octet)) return false;
  const bool map = (marker >= 0x80 && marker <= 0x8f) || marker == 0xde || marker == 0xdf;
  if (d.buffered()) {
    Item it;
    if (!d.next(it)) return false;
    if (it.kind == ItemKind::Str) {
      const int k = match_name(text_of(it), shape.names);
      // Needs no UTF-8 check, since buffered content holds invalid texts as byte arrays.
      if (k < 0) return unknown_variant(d, text_of(it), shape.names);
      index = static_cast<std::size_t>(k);
      return true;
    }
    if (it.kind != ItemKind::Map) return invalid_type(d, it, "string or map");
    if (it.size != 1) return invalid_value_text(d, "map", "map with a single key");
    if (!read_variant_identifier(d, shape, index)) return false;
    Item value;
    if (!d.next(value)) return false;
    // Buffered content takes an empty map as well as nil for the empty value; the input path below
    // takes nil alone.
    if (value.kind == ItemKind::Nil || (value.kind == ItemKind::Map && value.size == 0)) return true;
    return invalid_type(d, value, "unit");
  }
  if (octet) {
    Item it;
    return d.next(it) && invalid_type(d, it, shape.expected);
  }
  if (!map) return read_variant_identifier(d, shape, index);
  // {name: nil}: the map takes no level of the budget.
  Item it;
  // As no level is taken, none is given back at the end; a leave() here would raise the budget
  // above its start.
  if (!d.next(it, /*count_depth=*/false)) return false;
  if (it.size != 1) return d.fail({decode_error::LengthMismatch{it.size}});
  if (!read_variant_identifier(d, shape, index)) return false;
  // Peeking lets the error carry the marker without reading the value; the nil is then consumed so
  // that the next read starts after the map.
  if (!d.peek(marker, octet)) return false;
  if (marker != 0xc0) return d.fail({decode_error::TypeMismatch{marker}});
  Item nil;
  return d.next(nil);
}

namespace detail {

bool read_union_key(Decoder& d, UnionKey& key) {
  Item it;
  if (!d.next(it)) return false;
  // Other names, and integers from 2 up, keep this value and are not errors.
  key = UnionKey::Other;
  switch (it.kind) {
    case ItemKind::Str:
    case ItemKind::Bin: {
      const std::string_view name = text_of(it);
      if (name == "t") key = UnionKey::Tag;
      if (name == "c") key = UnionKey::Content;
      return true;
    }
    case ItemKind::UInt:
      if (!key_width_ok(d, it)) return invalid_type(d, it, kUnionKey);
      // The integers follow the order of the names: 0 stands for "t" and 1 for "c".
      if (it.u() == 0) key = UnionKey::Tag;
      if (it.u() == 1) key = UnionKey::Content;
      return true;
    default:
      return invalid_type(d, it, kUnionKey);
  }
}

}  // namespace detail
}  // namespace msgpack
