/*
 * Decodes, merges, encodes, compares and prints protobuf messages through descriptors and
 * reflection, without knowing their concrete types. Input goes through WireSchema::check before
 * libprotobuf sees it, and the result of that check decides whether unknown groups are removed
 * afterwards. Output is measured first and refused above the size limit before a buffer is
 * allocated or grown. Size and decoding failures are returned as values, while mixing two message
 * types throws.
 */
#include "types/protos/message.h"

#include <memory>
#include <stdexcept>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

namespace protos {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::TextFormat;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// Compares descriptor pointers, so types with the same name from different descriptor pools count
// as different.
void require_same_type(const Message& a, const Message& b) {
  if (a.GetDescriptor() != b.GetDescriptor()) throw std::logic_error("wrong message type");
}

// Strips only trailing spaces and newlines; the single-line printer leaves a space at the end.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

// An index of -1 means a field that is not repeated, as PrintFieldValueToString expects. Messages
// go back through debug_form, so nested ones also show their unset fields.
std::string field_value(const TextFormat::Printer& printer, const Message& message, const FieldDescriptor* field,
                        int index) {
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    const Reflection* reflection = message.GetReflection();
    return debug_form(index < 0 ? reflection->GetMessage(message, field)
                                : reflection->GetRepeatedMessage(message, field, index));
  }
  std::string out;
  printer.PrintFieldValueToString(message, field, index, &out);
  return out;
}

}  // namespace

std::string EncodeError::message() const {
  return "message of " + std::to_string(size) + " bytes exceeds the limit of 2147483647 bytes";
}

// Takes 64 bits so that an oversized length is compared before anything narrows it to int. A size
// equal to the limit passes.
std::expected<void, EncodeError> check_encoded_size(std::uint64_t size) {
  if (size > kMaxEncodedSize) return std::unexpected(EncodeError{size});
  return {};
}

// Parsing clears `fresh` first, so earlier contents do not survive. If libprotobuf refuses the
// bytes, `fresh` may be partly filled and should be discarded.
std::expected<void, DecodeError> parse_into(const WireSchema& schema, Message& fresh,
                                            std::span<const std::uint8_t> bytes) {
  auto checked = schema.check(bytes);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // The check has already bounded the size to fit an int.
  if (!fresh.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return std::unexpected(
        DecodeError{"failed to decode " + schema.root()->full_name() + ": refused by the protobuf parser"});
  }
  if (checked->has_groups) remove_unknown_groups(fresh);
  return {};
}

std::expected<void, DecodeError> merge(Message& message, std::span<const std::uint8_t> bytes) {
  const WireSchema& schema = wire_schema(message.GetDescriptor());
  auto checked = schema.check(bytes);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Merge into a copy so that a late refusal by libprotobuf leaves the caller's message intact.
  std::unique_ptr<Message> merged(message.New());
  merged->CopyFrom(message);
  google::protobuf::io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
  // Adds to what the copy already holds, whereas ParseFromArray would clear it first.
  if (!merged->MergeFromBoundedZeroCopyStream(&stream, static_cast<int>(bytes.size()))) {
    return std::unexpected(
        DecodeError{"failed to decode " + schema.root()->full_name() + ": refused by the protobuf parser"});
  }
  if (checked->has_groups) remove_unknown_groups(*merged);
  // Reached only once everything has succeeded. The old contents move into `merged` and are freed
  // with it.
  message.GetReflection()->Swap(&message, merged.get());
  return {};
}

// Replaces the target's unknown fields with those of the source, then does the same for single
// submessages present in both. Entries of repeated fields keep what they have, and known fields
// are not changed.
void carry_unknown_fields(const Message& source, Message& target) {
  require_same_type(source, target);
  const Reflection* from = source.GetReflection();
  const Reflection* to = target.GetReflection();
  UnknownFieldSet* unknown = to->MutableUnknownFields(&target);
  unknown->Clear();
  unknown->MergeFrom(from->GetUnknownFields(source));
  const auto* descriptor = target.GetDescriptor();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const FieldDescriptor* field = descriptor->field(i);
    if (field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    // Both sides must have the field: MutableMessage would otherwise create it in the target, and
    // for a oneof member drop the case that was set.
    if (from->HasField(source, field) && to->HasField(target, field)) {
      carry_unknown_fields(from->GetMessage(source, field), *to->MutableMessage(&target, field));
    }
  }
}

void remove_unknown_groups(Message& message) {
  const Reflection* reflection = message.GetReflection();
  // Looking first avoids asking for a mutable set on messages that have no unknown fields.
  if (!reflection->GetUnknownFields(message).empty()) {
    UnknownFieldSet* unknown = reflection->MutableUnknownFields(&message);
    // Runs backwards because a deletion shifts later entries down; going forwards would skip the
    // entry after each removed group.
    for (int i = unknown->field_count() - 1; i >= 0; --i) {
      if (unknown->field(i).type() == UnknownField::TYPE_GROUP) unknown->DeleteSubrange(i, 1);
    }
  }
  std::vector<const FieldDescriptor*> fields;
  // Lists only fields that are set, so the mutable calls below do not create submessages.
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
        remove_unknown_groups(*reflection->MutableRepeatedMessage(&message, field, i));
      }
    } else {
      remove_unknown_groups(*reflection->MutableMessage(&message, field));
    }
  }
}

std::expected<std::vector<std::uint8_t>, EncodeError> encode(const Message& message) {
  // Also stores the sizes of nested messages, which the serializing call below relies on. The
  // message must not change between the two.
  const std::size_t size = message.ByteSizeLong();
  if (auto fits = check_encoded_size(size); !fits) return std::unexpected(fits.error());
  std::vector<std::uint8_t> out(size);
  message.SerializeWithCachedSizesToArray(out.data());
  return out;
}

// Appends to the buffer: with 5 bytes present and a message of 9, it grows to 14 and writing
// starts at offset 5. The limit applies to the message alone, and an oversized message leaves the
// buffer unchanged.
std::expected<void, EncodeError> encode_into(const Message& message, std::vector<std::uint8_t>& buffer) {
  const std::size_t size = message.ByteSizeLong();
  if (auto fits = check_encoded_size(size); !fits) return std::unexpected(fits.error());
  const std::size_t start = buffer.size();
  buffer.resize(start + size);
  message.SerializeWithCachedSizesToArray(buffer.data() + start);
  return {};
}

bool equal(const Message& a, const Message& b) {
  require_same_type(a, b);
  return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

std::string text_form(const Message& message, TextLayout layout) {
  TextFormat::Printer printer;
  printer.SetSingleLineMode(layout == TextLayout::kOneLine);
  std::string out;
  printer.PrintToString(message, &out);
  return layout == TextLayout::kOneLine ? trimmed(std::move(out)) : out;
}

// Unlike text_form, shows unset fields too, in declaration order, followed by the unknown fields
// and the cached size.
std::string debug_form(const Message& message) {
  const Reflection* reflection = message.GetReflection();
  const auto* descriptor = message.GetDescriptor();
  TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string out = descriptor->name() + " {";
  const google::protobuf::OneofDescriptor* last_oneof = nullptr;
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const FieldDescriptor* field = descriptor->field(i);
    // The "real" variant leaves out the synthetic oneof behind a proto3 optional field, which is
    // then printed as an ordinary field.
    if (const auto* oneof = field->real_containing_oneof()) {
      // A oneof prints once, as the member that is set.
      if (oneof == last_oneof) continue;
      // Remembering one oneof is enough, since the members of a oneof are declared next to each
      // other.
      last_oneof = oneof;
      const FieldDescriptor* set = reflection->GetOneofFieldDescriptor(message, oneof);
      out += " " + oneof->name() + ": " + (set ? set->name() + " " + field_value(printer, message, set, -1) : "none");
      continue;
    }
    out += " " + field->name() + ": ";
    if (field->is_repeated()) {
      out += "[";
      for (int k = 0; k < reflection->FieldSize(message, field); ++k) {
        out += (k ? ", " : "") + field_value(printer, message, field, k);
      }
      out += "]";
    } else if (field->has_presence() && !reflection->HasField(message, field)) {
      // Only fields that track presence can print this; an unset field without presence prints its
      // default value.
      out += "none";
    } else {
      out += field_value(printer, message, field, -1);
    }
  }
  std::string unknown;
  printer.PrintUnknownFieldsToString(reflection->GetUnknownFields(message), &unknown);
  unknown = trimmed(std::move(unknown));
  // The cached size is whatever the last size calculation left behind, so two equal messages can
  // print differently if only one has been encoded.
  out += " unknown_fields {" + (unknown.empty() ? std::string() : " " + unknown) +
         " } cached_size: " + std::to_string(message.GetCachedSize()) + " }";
  return out;
}

}  // namespace protos
