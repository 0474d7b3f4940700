#pragma once

// The stored form is read more strictly than libprotobuf reads it: integer widths are enforced
// instead of truncated, a varint may not carry bits beyond 64, tags and lengths are 32-bit, and
// nesting (groups included) stops at 100 levels. `WireSchema` checks bytes against those rules,
// field by field, from a message type's descriptor, before libprotobuf parses them.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

namespace protos {

// Why bytes are not a stored message.
struct DecodeError {
  std::string message;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// Sub-messages and groups nest at most this many levels below the top-level message.
inline constexpr int kMaxNesting = 100;

// The rule of string fields: structurally valid UTF-8 (no overlong forms, no surrogates). A
// text that fails it is refused by every reader of the stored form, so it must never be written.
bool valid_utf8(std::string_view text);

// What a successful check found.
struct WireCheckResult {
  // An unknown group was skipped somewhere; libprotobuf keeps groups, so they must be removed
  // after the parse.
  bool has_groups = false;
};

// The wire rules of one message type and of every message type that it reaches.
class WireSchema {
 public:
  // Builds the rules from `root`. Throws std::logic_error for a field form that the stored
  // schemas do not use (packed scalars, fixed-width or zig-zag integers, floats, proto2 groups).
  explicit WireSchema(const google::protobuf::Descriptor* root);

  // Checks that `bytes` is an acceptable encoding of the root message type.
  std::expected<WireCheckResult, DecodeError> check(std::span<const std::uint8_t> bytes) const;

  const google::protobuf::Descriptor* root() const { return root_; }

 private:
  friend class WireChecker;

  enum class Kind : std::uint8_t { kNone, kString, kBytes, kMessage, kInt32, kUint32, kVarint64 };
  struct Field {
    Kind kind = Kind::kNone;
    std::uint32_t table = 0;  // for kMessage: the index of the sub-message's table
    const google::protobuf::FieldDescriptor* descriptor = nullptr;
  };
  struct Table {
    const google::protobuf::Descriptor* descriptor = nullptr;
    std::vector<Field> by_number;  // indexed by field number; numbers beyond the end are unknown
  };

  std::uint32_t add_table(const google::protobuf::Descriptor* descriptor);

  const google::protobuf::Descriptor* root_;
  std::vector<Table> tables_;  // tables_[0] is the root's
};

// The process-wide rules of `descriptor`'s message type, built once on first use.
const WireSchema& wire_schema(const google::protobuf::Descriptor* descriptor);

}  // namespace protos
