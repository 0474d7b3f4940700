#pragma once

// The operations every stored message offers, over libprotobuf's generated classes: decoding
// under the stricter rules of wire_check.h, encoding with a size limit, equality, text forms.
// Unknown fields are kept and written back after the known fields; unknown groups are dropped.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include "types/protos/wire_check.h"

namespace protos {

// Neither encode form writes a message above this size: libprotobuf's size caches are 32-bit
// and its length prefixes would come out wrong.
inline constexpr std::uint64_t kMaxEncodedSize = 2'147'483'647;

// A message too large to encode.
struct EncodeError {
  std::uint64_t size = 0;
  // "message of <size> bytes exceeds the limit of 2147483647 bytes"
  std::string message() const;
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

// Refuses an encoded size above kMaxEncodedSize.
std::expected<void, EncodeError> check_encoded_size(std::uint64_t size);

// Decodes `bytes` into `fresh`, a new message of `schema`'s root type: check, parse, then the
// removal of unknown groups when the check met one. On failure `fresh` holds no meaning.
std::expected<void, DecodeError> parse_into(const WireSchema& schema, google::protobuf::Message& fresh,
                                            std::span<const std::uint8_t> bytes);

// Decodes `bytes` as a new message of type M; a failed decode gives no message.
template <class M>
std::expected<M, DecodeError> parse(std::span<const std::uint8_t> bytes) {
  static const WireSchema& schema = wire_schema(M::descriptor());
  M message;
  if (auto done = parse_into(schema, message, bytes); !done) return std::unexpected(std::move(done.error()));
  return message;
}

// Merges the fields encoded in `bytes` into `message` as a later occurrence would: scalars
// replace, lists append, sub-messages merge. On failure `message` is left as it was.
std::expected<void, DecodeError> merge(google::protobuf::Message& message, std::span<const std::uint8_t> bytes);

// Writes `source`'s unknown fields over `target`'s, then does the same for every singular
// message field (oneof members included) that both have, recursively. Repeated fields, and so
// the elements of lists, are not visited; no known field changes. Throws std::logic_error
// ("wrong message type") for messages of two types.
void carry_unknown_fields(const google::protobuf::Message& source, google::protobuf::Message& target);

// Removes every unknown group from `message` and its sub-messages.
void remove_unknown_groups(google::protobuf::Message& message);

// The encoding of `message`, allocated once at its computed size.
std::expected<std::vector<std::uint8_t>, EncodeError> encode(const google::protobuf::Message& message);

// Appends the encoding of `message` to `buffer`, reserving its computed size first.
std::expected<void, EncodeError> encode_into(const google::protobuf::Message& message,
                                             std::vector<std::uint8_t>& buffer);

// Field-by-field equality: presence, the set oneof member and the unknown fields count; the
// order of unknown fields across field numbers does not. Throws std::logic_error
// ("wrong message type") for messages of two types.
bool equal(const google::protobuf::Message& a, const google::protobuf::Message& b);

enum class TextLayout { kOneLine, kIndented };

// The protobuf text format of `message` (unknown fields by number). Holds the message's
// secrets: for tests and debugging, never for a log.
std::string text_form(const google::protobuf::Message& message, TextLayout layout = TextLayout::kOneLine);

// "<Name> { <each field by name in declaration order, set or not> unknown_fields { ... }
// cached_size: <n> }" on one line. Holds secrets as text_form does.
std::string debug_form(const google::protobuf::Message& message);

}  // namespace protos
