/*
 * Checks encoded bytes against rules taken from a message descriptor, before libprotobuf parses
 * them. WireSchema turns the root type and each message type it reaches into a table indexed by
 * field number; WireChecker then walks the bytes once, recursing into sub-messages and leaving
 * unknown fields to the base reader. The first failure stops the walk and becomes the DecodeError.
 * Schemas are cached for the process by wire_schema().
 */
#include "types/protos/wire_check.h"

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <google/protobuf/stubs/common.h>

#include "types/protos/wire_reader.h"

namespace protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using wire::kLengthDelimited;
using wire::kVarint;

}  // namespace

// One pass over the bytes of one check; remembers the first failure.
class WireChecker : public wire::Reader {
 public:
  using Kind = WireSchema::Kind;

  WireChecker(const WireSchema& schema, const std::uint8_t* begin) : Reader(begin), schema_(schema) {}

  bool message(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t table, int depth);

 private:
  const WireSchema& schema_;
};

// Checks the fields of one message between p and end. On success p equals end, which is why the
// kMessage case below need not advance it after the recursive call.
bool WireChecker::message(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t table_index, int depth) {
  const WireSchema::Table& table = schema_.tables_[table_index];
  while (p < end) {
    // Start of the tag, kept because errors about the field, and the handling of unknown fields,
    // refer to it.
    const std::uint8_t* at = p;
    std::uint32_t number, wire_type;
    if (!tag(p, end, number, wire_type)) return false;
    const WireSchema::Field* field = number < table.by_number.size() ? &table.by_number[number] : nullptr;
    const Kind kind = field ? field->kind : Kind::kNone;
    const bool length_kind = kind == Kind::kString || kind == Kind::kBytes || kind == Kind::kMessage;
    const bool varint_kind = kind == Kind::kInt32 || kind == Kind::kUint32 || kind == Kind::kVarint64;
    // A known number with an unexpected wire type counts as unknown, not as an error: 08 05 on a
    // message-typed field 1 is kept as an unknown varint.
    if (!((length_kind && wire_type == kLengthDelimited) || (varint_kind && wire_type == kVarint))) {
      if (!unknown(p, end, at, number, wire_type, depth)) return false;
      continue;
    }
    std::uint64_t value;
    switch (kind) {
      case Kind::kString:
        if (!length_delimited(p, end, false, value)) return false;
        if (!wire::valid_utf8(p, value)) {
          return fail(at, "invalid UTF-8 in " + field->descriptor->full_name());
        }
        p += value;
        break;
      case Kind::kBytes:
        if (!length_delimited(p, end, false, value)) return false;
        p += value;
        break;
      case Kind::kMessage: {
        // Here `true` admits a length varint of more than five bytes, which strings and bytes
        // refuse; libprotobuf turns such a length down later.
        if (!length_delimited(p, end, true, value)) return false;
        // The root has depth 0, so level 100 is accepted and level 101 refused.
        if (depth + 1 > kMaxNesting) return fail(at, "nesting deeper than 100 levels");
        const std::uint8_t* sub_end = p + value;
        if (!message(p, sub_end, field->table, depth + 1)) return false;
        break;
      }
      case Kind::kInt32: {
        if (!varint(p, end, value)) return false;
        const auto signed_value = static_cast<std::int64_t>(value);
        // Negative values arrive sign-extended to 64 bits: -1 in ten bytes passes, while FF FF FF
        // FF 0F is 4294967295 and fails instead of being truncated to -1.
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
      // Not reached: kNone is neither a length nor a varint kind, so it left through the unknown
      // branch.
      case Kind::kNone:
        break;
    }
  }
  return true;
}

bool valid_utf8(std::string_view text) {
  // Most texts are ASCII, settled here a word at a time without a call per text.
  std::size_t ascii = 0;
  for (std::uint64_t word; ascii + 8 <= text.size(); ascii += 8) {
    std::memcpy(&word, text.data() + ascii, 8);
    // The mask tests the top bit of all eight bytes at once; the byte loop below then finds the
    // exact position.
    if (word & 0x8080808080808080u) break;
  }
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  text.remove_prefix(ascii);
  if (text.empty()) return true;
  // libprotobuf's check takes an int length: longer texts go in pieces cut before a lead byte.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (text.size() > kPiece) {
    // Stepping back over continuation bytes (10xxxxxx) keeps a character whole. A valid character
    // has at most three, so a longer run is invalid text and fails in one of the pieces.
    std::size_t cut = kPiece;
    while (cut > kPiece - 4 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    if (!google::protobuf::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(cut))) return false;
    text.remove_prefix(cut);
  }
  return google::protobuf::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size()));
}

WireSchema::WireSchema(const Descriptor* root) : root_(root) { add_table(root); }

std::uint32_t WireSchema::add_table(const Descriptor* descriptor) {
  for (std::uint32_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].descriptor == descriptor) return i;
  }
  const auto index = static_cast<std::uint32_t>(tables_.size());
  // Added before its fields are visited, so a type that contains itself finds this entry and the
  // recursion ends.
  tables_.push_back(Table{descriptor, {}});
  int max_number = 0;
  for (int i = 0; i < descriptor->field_count(); ++i) max_number = std::max(max_number, descriptor->field(i)->number());
  // Slot 0 and the gaps between numbers stay kNone, which makes them unknown fields.
  std::vector<Field> fields(static_cast<std::size_t>(max_number) + 1);
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const FieldDescriptor* f = descriptor->field(i);
    Field& entry = fields[static_cast<std::size_t>(f->number())];
    entry.descriptor = f;
    // A packed list arrives length-delimited, so the walk would take it for an unknown field and
    // leave its values unchecked.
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
  if (!wire::readable_size(bytes.size())) {
    return fail("input larger than 2147483647 bytes");
  }
  WireChecker checker(*this, bytes.data());
  const std::uint8_t* p = bytes.data();
  // Table 0 is the root's, because the constructor adds it first.
  if (!checker.message(p, bytes.data() + bytes.size(), 0, 0)) return fail(checker.error());
  return WireCheckResult{checker.saw_group()};
}

const WireSchema& wire_schema(const Descriptor* descriptor) {
  static std::mutex mutex;
  static std::map<const Descriptor*, std::unique_ptr<const WireSchema>> schemas;
  // The lock also covers building, so two threads cannot build one schema twice. If the
  // constructor throws, the slot stays empty and the next call tries again. Entries are not
  // removed, so the returned reference stays valid.
  std::lock_guard lock(mutex);
  auto& slot = schemas[descriptor];
  if (!slot) slot = std::make_unique<const WireSchema>(descriptor);
  return *slot;
}

}  // namespace protos
