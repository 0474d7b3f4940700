#pragma once

// MessagePack reader of the stored passkey, one run per top-level value. The same reader
// logic runs over two sources: the input bytes, and buffered content (a value read whole
// before the rule that interprets it is known, as a union's content met before its tag).
//
// A run keeps a nesting budget of 1024: entering an array, map or ext value lowers it, and
// the value that brings it to 0 fails with DepthLimitExceeded. The first failure ends the run;
// every read returns false from then on and error() tells why.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/msgpack/errors.h"

namespace msgpack {

enum class ItemKind : std::uint8_t { Nil, Bool, UInt, Int, Float, Str, Bin, Array, Map, Ext };

// One value's header and payload; an array's elements or a map's entries follow it.
struct Item {
  const std::uint8_t* data = nullptr;  // Str, Bin and Ext payload (points into the input)
  std::uint64_t bits = 0;              // UInt, Int (two's complement), Float (binary64), Bool
  std::uint32_t size = 0;              // payload length, element count or entry count
  std::uint8_t marker = 0;
  ItemKind kind = ItemKind::Nil;
  bool octet = false;  // a byte of a bin read as a sequence

  std::uint64_t u() const { return bits; }
  std::int64_t i() const { return static_cast<std::int64_t>(bits); }
  double f() const;
  std::span<const std::uint8_t> bytes() const { return {data, size}; }
};

// A value read whole, in pre-order. Views into the input it was read from.
class Content {
 public:
  std::span<const Item> items() const { return view_; }

 private:
  friend class Decoder;
  std::vector<Item> owned_;
  std::span<const Item> view_;
};

class Decoder {
 public:
  static constexpr std::uint16_t kDepthBudget = 1024;

  // A run over input bytes.
  explicit Decoder(std::span<const std::uint8_t> input)
      : input_(input), reserve_left_(kReserveBytesPerInputByte * input.size()), reserve_(&reserve_left_) {}
  // A run over buffered content held by `parent`'s run; it costs no nesting budget and shares
  // the parent's reservation allowance.
  Decoder(const Content& content, Decoder& parent) : items_(content.items()), reserve_(parent.reserve_) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Memory a run may reserve ahead for collections, in bytes per input byte, over all of its
  // collections together: declared counts cannot add up to more than the input could justify.
  static constexpr std::size_t kReserveBytesPerInputByte = 16;

  bool buffered() const { return buffered_mode_(); }
  const std::optional<DecodeError>& error() const { return error_; }

  // The next value's marker, read once and held back for next(). `octet` is set for a byte of
  // a bin read as a sequence.
  bool peek(std::uint8_t& marker, bool& octet);
  // The next value's header and payload. Entering an array, map or ext value costs one level
  // of the budget (give it back with leave()) unless `count_depth` is false.
  bool next(Item& item, bool count_depth = true);
  void leave() {
    if (!buffered_mode_()) ++budget_;
  }
  // Input bytes (or buffered values) left: no collection can hold more elements than this.
  std::size_t left() const;
  // Takes up to `bytes` from the run's reservation allowance; returns what it took.
  std::size_t take_reservation(std::size_t bytes) {
    const std::size_t taken = bytes < *reserve_ ? bytes : *reserve_;
    *reserve_ -= taken;
    return taken;
  }
  // Makes `byte` the next value, as an element of a bin read as a sequence.
  void feed_octet(std::uint8_t byte) {
    octet_pending_ = true;
    octet_ = byte;
  }
  // Fast path for the elements of a byte string: takes up to `max` positive fixints or complete
  // uint 8 values straight from the input and returns how many it took (0 where the general
  // path must read the next element).
  std::size_t take_plain_octets(std::uint8_t* out, std::size_t max);

  // Reads the next value whole into `out` (the budget applies while reading it). Invalid UTF-8
  // texts are held as byte arrays; an ext value cannot be held and fails.
  bool capture(Content& out);

  // Ends the run with `error`; returns false.
  bool fail(DecodeError error);

 private:
  bool buffered_mode_() const { return items_.data() != nullptr; }
  bool read_bytes(std::size_t n, const std::uint8_t*& out);
  bool read_be(int bytes, std::uint64_t& out);
  bool capture_into(std::vector<Item>& out);

  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
  std::span<const Item> items_;
  std::size_t item_pos_ = 0;
  std::uint16_t budget_ = kDepthBudget;
  bool held_ = false;
  std::uint8_t held_marker_ = 0;
  bool octet_pending_ = false;
  std::uint8_t octet_ = 0;
  std::size_t reserve_left_ = 0;
  std::size_t* reserve_ = &reserve_left_;
  std::optional<DecodeError> error_;
};

// Where the bytes stop being valid UTF-8; nothing for valid text.
std::optional<decode_error::Utf8Error> utf8_error(std::span<const std::uint8_t> bytes);

}  // namespace msgpack
