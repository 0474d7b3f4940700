#pragma once

// The reading rules of the stored records on top of the decoder: scalars, byte strings,
// optionals, sequences, records (map or array form), name enumerations and tagged unions
// (map form {"t": .., "c": ..} or array form [tag, content]), with the error texts of each.
// Every reader takes the decoder it reads from, so the same rules serve input bytes and
// buffered content; where the two differ, the decoder's mode decides.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgpack/decoder.h"

namespace msgpack {

// ---- Error texts ----

// How a value found in the input is named in a message: "integer `5`", "string \"a\"",
// "byte array", "unit value", "sequence", "map", "floating point `1.0`", ...
std::string found_text(const Item& item);
// Rust-style shortest decimal of a float, without exponent ("0.1", "1e21" as digits, "NaN").
std::string float_text(double value);

bool invalid_type(Decoder& d, const Item& found, std::string_view expected);
bool invalid_value(Decoder& d, const Item& found, std::string_view expected);
bool invalid_value_text(Decoder& d, std::string_view found, std::string_view expected);
bool invalid_length(Decoder& d, std::size_t length, std::string_view expected);
bool missing_field(Decoder& d, std::string_view field);
bool duplicate_field(Decoder& d, std::string_view field);
bool unknown_variant(Decoder& d, std::string_view name, std::span<const std::string_view> names);
bool syntax(Decoder& d, std::string text);

// ---- Scalars ----

bool read_u8(Decoder& d, std::uint8_t& out);
bool read_u32(Decoder& d, std::uint32_t& out);
bool read_u64(Decoder& d, std::uint64_t& out);
bool read_i64(Decoder& d, std::int64_t& out);
bool read_f64(Decoder& d, double& out);
bool read_bool(Decoder& d, bool& out);
bool read_text(Decoder& d, std::string& out);
// Nil is absent (consumed); any other value is present and left for the inner reader.
bool read_option(Decoder& d, bool& present);
// Skips one well-formed value of any kind.
bool skip_value(Decoder& d);

// Elements to reserve ahead for a collection that claims `count` elements of `element_size`
// bytes: never more than the input left could hold, nor more than 1 MiB worth, nor `cap`, nor
// more than the run's remaining reservation allowance.
std::size_t reserve_hint(Decoder& d, std::uint64_t count, std::size_t element_size,
                         std::size_t cap = SIZE_MAX);

// ---- Sequences ----

// An open array, or on input bytes a bin read as a sequence of its octets.
struct SeqReader {
  std::uint32_t length = 0;
  std::uint32_t taken = 0;
  bool octets = false;
  const std::uint8_t* data = nullptr;
};

// Opens `item` (already read) as a sequence; anything else is an invalid type.
bool open_seq(Decoder& d, const Item& item, std::string_view expected, SeqReader& seq);
// True when an element is left; it is then the decoder's next value.
bool seq_next(Decoder& d, SeqReader& seq);
// Closes the sequence. Elements left in an array fail: LengthMismatch(taken) on input bytes,
// "invalid length N, expected T elements in sequence" in buffered content. Octets left over
// in a bin are ignored.
bool seq_end(Decoder& d, SeqReader& seq);

template <class Bytes>
bool read_byte_string(Decoder& d, Bytes& out) {
  Item it;
  if (!d.next(it)) return false;
  if (it.kind == ItemKind::Bin && !d.buffered()) {
    out.assign(it.data, it.data + it.size);
    return true;
  }
  if (it.kind != ItemKind::Array) return invalid_type(d, it, "a sequence");
  // Every element takes at least one input byte, so the input left bounds the buffer.
  const std::size_t room = std::min<std::size_t>(it.size, d.left());
  out.resize(room);
  std::size_t k = 0;
  while (k < it.size) {
    if (k < room) {
      k += d.take_plain_octets(out.data() + k, room - k);
      if (k == it.size) break;
    }
    std::uint8_t b = 0;
    if (!read_u8(d, b)) return false;
    if (k < out.size()) {
      out[k] = b;
    } else {
      out.push_back(b);
    }
    ++k;
  }
  out.resize(k);
  d.leave();
  return true;
}

// A sequence of elements read by `read_element(Decoder&, T&)`.
template <class T, class A, class ReadElement>
bool read_sequence(Decoder& d, std::vector<T, A>& out, std::size_t cap, ReadElement&& read_element) {
  Item it;
  SeqReader seq;
  if (!d.next(it) || !open_seq(d, it, "a sequence", seq)) return false;
  out.clear();
  out.reserve(reserve_hint(d, seq.length, sizeof(T), cap));
  while (seq_next(d, seq)) {
    out.emplace_back();
    if (!read_element(d, out.back())) return false;
  }
  return seq_end(d, seq);
}

// A pair: an array of exactly two, read by `read_first` and `read_second`.
template <class ReadFirst, class ReadSecond>
bool read_pair(Decoder& d, ReadFirst&& read_first, ReadSecond&& read_second) {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  Item it;
  SeqReader seq;
  if (!d.next(it) || !open_seq(d, it, kExpected, seq)) return false;
  if (!seq_next(d, seq)) return invalid_length(d, seq.length, kExpected);
  if (!read_first(d)) return false;
  if (!seq_next(d, seq)) return invalid_length(d, seq.length, kExpected);
  if (!read_second(d)) return false;
  return seq_end(d, seq);
}

// ---- Records ----

struct RecordShape {
  std::string_view expected;           // "struct MurvaneKey"
  std::string_view expected_elements;  // "struct MurvaneKey with 6 elements"
  std::span<const std::string_view> fields;
  std::uint32_t required = 0;     // fields a map must hold (bit per field index)
  std::size_t array_minimum = 0;  // elements an array must hold; later ones keep their defaults
};

// Field identifier of a record map: a field index, or -1 for a key that names no field.
bool read_field_key(Decoder& d, std::span<const std::string_view> fields, int& field);

// A record as a map (any order, unknown keys skipped) or an array (declaration order). Fields
// start at their defaults; `read_field(Decoder&, std::size_t index)` reads one field's value.
template <class ReadField>
bool read_record(Decoder& d, const RecordShape& shape, ReadField&& read_field) {
  Item it;
  if (!d.next(it)) return false;
  if (it.kind == ItemKind::Map) {
    std::uint32_t seen = 0;
    for (std::uint32_t k = 0; k < it.size; ++k) {
      int field = -1;
      if (!read_field_key(d, shape.fields, field)) return false;
      if (field < 0) {
        if (!skip_value(d)) return false;
        continue;
      }
      const std::uint32_t bit = 1u << field;
      if (seen & bit) return duplicate_field(d, shape.fields[static_cast<std::size_t>(field)]);
      seen |= bit;
      if (!read_field(d, static_cast<std::size_t>(field))) return false;
    }
    for (std::size_t f = 0; f < shape.fields.size(); ++f) {
      const std::uint32_t bit = 1u << f;
      if ((shape.required & bit) && !(seen & bit)) return missing_field(d, shape.fields[f]);
    }
    d.leave();
    return true;
  }
  SeqReader seq;
  if (!open_seq(d, it, shape.expected, seq)) return false;
  for (std::size_t f = 0; f < shape.fields.size(); ++f) {
    if (!seq_next(d, seq)) {
      if (f < shape.array_minimum) return invalid_length(d, seq.length, shape.expected_elements);
      break;
    }
    if (!read_field(d, f)) return false;
  }
  return seq_end(d, seq);
}

// ---- Names and unions ----

struct NameShape {
  std::span<const std::string_view> names;
  std::string_view index_expected;  // "variant index 0 <= i < 8"
  std::string_view expected;        // "enum MurvaneKeyType" (a bin's octet in its place)
};

// A member name or index (array-form union tag, key of a one-entry name map).
bool read_variant_identifier(Decoder& d, const NameShape& shape, std::size_t& index);
// A name enumeration member, or the "t" of a union map: an identifier, or a map of one entry
// whose key is the identifier and whose value is nil.
bool read_member_name(Decoder& d, const NameShape& shape, std::size_t& index);

struct UnionShape {
  std::string_view expected;  // "adjacently tagged enum MurvaneLabel"
  NameShape tag;
  int unit_member = -1;  // the member that needs no content
};

namespace detail {
enum class UnionKey { Tag, Content, Other };
bool read_union_key(Decoder& d, UnionKey& key);
}  // namespace detail

// A tagged union. `read_content(Decoder&, std::size_t member)` reads the member's content from
// the decoder it is given: the input, or buffered content when "c" came before "t".
template <class ReadContent>
bool read_union(Decoder& d, const UnionShape& shape, ReadContent&& read_content) {
  using detail::UnionKey;
  Item it;
  if (!d.next(it)) return false;
  if (it.kind == ItemKind::Map) {
    std::uint32_t left = it.size;
    UnionKey key = UnionKey::Other;
    bool found = false;
    while (left > 0) {
      --left;
      if (!detail::read_union_key(d, key)) return false;
      if (key != UnionKey::Other) {
        found = true;
        break;
      }
      if (!skip_value(d)) return false;
    }
    if (!found) return missing_field(d, "t");
    std::size_t member = 0;
    if (key == UnionKey::Tag) {
      if (!read_member_name(d, shape.tag, member)) return false;
      bool has_content = false;
      while (left > 0) {
        --left;
        if (!detail::read_union_key(d, key)) return false;
        if (key == UnionKey::Tag) return duplicate_field(d, "t");
        if (key == UnionKey::Content) {
          if (!read_content(d, member)) return false;
          has_content = true;
          break;
        }
        if (!skip_value(d)) return false;
      }
      if (!has_content && static_cast<int>(member) != shape.unit_member) return missing_field(d, "c");
    } else {
      Content content;
      if (!d.capture(content)) return false;
      bool has_tag = false;
      while (left > 0) {
        --left;
        if (!detail::read_union_key(d, key)) return false;
        if (key == UnionKey::Content) return duplicate_field(d, "c");
        if (key == UnionKey::Tag) {
          if (!read_member_name(d, shape.tag, member)) return false;
          Decoder held(content, d);
          if (!read_content(held, member)) return d.fail(*held.error());
          has_tag = true;
          break;
        }
        if (!skip_value(d)) return false;
      }
      if (!has_tag) return missing_field(d, "t");
    }
    while (left > 0) {
      --left;
      if (!detail::read_union_key(d, key)) return false;
      if (key == UnionKey::Tag) return duplicate_field(d, "t");
      if (key == UnionKey::Content) return duplicate_field(d, "c");
      if (!skip_value(d)) return false;
    }
    d.leave();
    return true;
  }
  SeqReader seq;
  if (!open_seq(d, it, shape.expected, seq)) return false;
  if (!seq_next(d, seq)) return invalid_length(d, seq.length, shape.expected);
  std::size_t member = 0;
  if (!read_variant_identifier(d, shape.tag, member)) return false;
  if (!seq_next(d, seq)) return invalid_length(d, seq.length, shape.expected);
  if (!read_content(d, member)) return false;
  return seq_end(d, seq);
}

}  // namespace msgpack
