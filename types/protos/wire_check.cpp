#include "types/protos/wire_check.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <google/protobuf/stubs/common.h>

namespace protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

enum WireType : std::uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

}  // namespace

// One pass over the bytes of one check; remembers the first failure.
class WireChecker {
 public:
  using Kind = WireSchema::Kind;

  WireChecker(const WireSchema& schema, const std::uint8_t* begin) : schema_(schema), begin_(begin) {}

  bool message(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t table, int depth);
  bool saw_group() const { return saw_group_; }
  std::string error() const { return error_; }

 private:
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

  // Skips the value of a field the message does not know. A group is skipped to its end tag.
  bool unknown(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at, std::uint32_t number,
               std::uint32_t wire_type, int depth) {
    std::uint64_t value;
    switch (wire_type) {
      case kVarint:
        return varint(p, end, value);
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
      case kStartGroup:
        saw_group_ = true;
        return group(p, end, at, number, depth + 1);
      default:
        return fail(at, "end-group tag closes no group");
    }
  }

  bool group(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at, std::uint32_t number,
             int depth) {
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

  const WireSchema& schema_;
  const std::uint8_t* begin_;
  bool saw_group_ = false;
  std::string error_;
};

bool WireChecker::message(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t table_index, int depth) {
  const WireSchema::Table& table = schema_.tables_[table_index];
  while (p < end) {
    const std::uint8_t* at = p;
    std::uint32_t number, wire_type;
    if (!tag(p, end, number, wire_type)) return false;
    const WireSchema::Field* field = number < table.by_number.size() ? &table.by_number[number] : nullptr;
    const Kind kind = field ? field->kind : Kind::kNone;
    const bool length_kind = kind == Kind::kString || kind == Kind::kBytes || kind == Kind::kMessage;
    const bool varint_kind = kind == Kind::kInt32 || kind == Kind::kUint32 || kind == Kind::kVarint64;
    if (!((length_kind && wire_type == kLengthDelimited) || (varint_kind && wire_type == kVarint))) {
      if (!unknown(p, end, at, number, wire_type, depth)) return false;
      continue;
    }
    std::uint64_t value;
    switch (kind) {
      case Kind::kString:
        if (!length_delimited(p, end, false, value)) return false;
        if (!google::protobuf::internal::IsStructurallyValidUTF8(reinterpret_cast<const char*>(p),
                                                                  static_cast<int>(value))) {
          return fail(at, "invalid UTF-8 in " + field->descriptor->full_name());
        }
        p += value;
        break;
      case Kind::kBytes:
        if (!length_delimited(p, end, false, value)) return false;
        p += value;
        break;
      case Kind::kMessage: {
        if (!length_delimited(p, end, true, value)) return false;
        if (depth + 1 > kMaxNesting) return fail(at, "nesting deeper than 100 levels");
        const std::uint8_t* sub_end = p + value;
        if (!message(p, sub_end, field->table, depth + 1)) return false;
        break;
      }
      case Kind::kInt32: {
        if (!varint(p, end, value)) return false;
        const auto signed_value = static_cast<std::int64_t>(value);
        if (signed_value < std::numeric_limits<std::int32_t>::min() ||
            signed_value > std::numeric_limits<std::int32_t>::max()) {
          return fail(at, field->descriptor->full_name() + " is outside the 32-bit signed range");
        }
        break;
      }
      case Kind::kUint32:
        if (!varint32(p, end, value, field->descriptor->full_name())) return false;
        break;
      case Kind::kVarint64:
        if (!varint(p, end, value)) return false;
        break;
      case Kind::kNone:
        break;
    }
  }
  return true;
}

WireSchema::WireSchema(const Descriptor* root) : root_(root) { add_table(root); }

std::uint32_t WireSchema::add_table(const Descriptor* descriptor) {
  for (std::uint32_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].descriptor == descriptor) return i;
  }
  const auto index = static_cast<std::uint32_t>(tables_.size());
  tables_.push_back(Table{descriptor, {}});
  int max_number = 0;
  for (int i = 0; i < descriptor->field_count(); ++i) max_number = std::max(max_number, descriptor->field(i)->number());
  std::vector<Field> fields(static_cast<std::size_t>(max_number) + 1);
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const FieldDescriptor* f = descriptor->field(i);
    Field& entry = fields[static_cast<std::size_t>(f->number())];
    entry.descriptor = f;
    if (f->is_packable()) throw std::logic_error("packed field in stored schema: " + f->full_name());
    switch (f->type()) {
      case FieldDescriptor::TYPE_STRING: entry.kind = Kind::kString; break;
      case FieldDescriptor::TYPE_BYTES: entry.kind = Kind::kBytes; break;
      case FieldDescriptor::TYPE_ENUM:
      case FieldDescriptor::TYPE_INT32: entry.kind = Kind::kInt32; break;
      case FieldDescriptor::TYPE_UINT32: entry.kind = Kind::kUint32; break;
      case FieldDescriptor::TYPE_INT64:
      case FieldDescriptor::TYPE_UINT64:
      case FieldDescriptor::TYPE_BOOL: entry.kind = Kind::kVarint64; break;
      case FieldDescriptor::TYPE_MESSAGE:
        entry.kind = Kind::kMessage;
        entry.table = add_table(f->message_type());
        break;
      default:
        throw std::logic_error("field form not used by the stored schemas: " + f->full_name());
    }
  }
  // Set by index: the recursion above may have grown tables_.
  tables_[index].by_number = std::move(fields);
  return index;
}

std::expected<WireCheckResult, DecodeError> WireSchema::check(std::span<const std::uint8_t> bytes) const {
  const auto fail = [&](std::string what) {
    return std::unexpected(DecodeError{"failed to decode " + root_->full_name() + ": " + what});
  };
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail("input larger than 2147483647 bytes");
  }
  WireChecker checker(*this, bytes.data());
  const std::uint8_t* p = bytes.data();
  if (!checker.message(p, bytes.data() + bytes.size(), 0, 0)) return fail(checker.error());
  return WireCheckResult{checker.saw_group()};
}

const WireSchema& wire_schema(const Descriptor* descriptor) {
  static std::mutex mutex;
  static std::map<const Descriptor*, std::unique_ptr<const WireSchema>> schemas;
  std::lock_guard lock(mutex);
  auto& slot = schemas[descriptor];
  if (!slot) slot = std::make_unique<const WireSchema>(descriptor);
  return *slot;
}

}  // namespace protos
