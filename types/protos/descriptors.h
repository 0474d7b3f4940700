#pragma once

// Descriptor access beyond what libprotobuf's generated code gives directly: the stored file
// descriptor bytes, lookup by package-relative name, the file-wide enum index, and the
// type-erased message operations that reflection callers use.
//
// Descriptors themselves are libprotobuf's: built once per process on first use, shared
// read-only afterwards; `Type::descriptor()`, `message.GetDescriptor()`, `E_descriptor()` and
// `message.GetReflection()` are the ordinary entry points.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/message.h>

namespace protos {

// The canonical encoding of `file`'s FileDescriptorProto, JSON names included.
std::vector<std::uint8_t> stored_descriptor(const google::protobuf::FileDescriptor* file);

// The message or enum of `file` named relative to its package ("ItemLogin", "AutofillUrl.Mode"),
// or nullptr when `file` declares none by that name.
const google::protobuf::Descriptor* find_message(const google::protobuf::FileDescriptor* file,
                                                 std::string_view relative_name);
const google::protobuf::EnumDescriptor* find_enum(const google::protobuf::FileDescriptor* file,
                                                  std::string_view relative_name);

// The enum's index within its file: top-level enums first in declaration order, then nested ones
// in the order of their enclosing messages.
int enum_index(const google::protobuf::EnumDescriptor* descriptor);

// Type-erased forms. Each takes only messages of `type`; another type throws std::logic_error
// ("wrong message type"), a programming error that no input can cause.
std::unique_ptr<google::protobuf::Message> new_message(const google::protobuf::Descriptor* type);
const google::protobuf::Message& default_instance(const google::protobuf::Descriptor* type);
std::unique_ptr<google::protobuf::Message> copy_message(const google::protobuf::Descriptor* type,
                                                        const google::protobuf::Message& message);
bool equal_as(const google::protobuf::Descriptor* type, const google::protobuf::Message& a,
              const google::protobuf::Message& b);

// The value of a generated enum type for `number`, or nothing when the enum lists none.
template <class E>
std::optional<E> enum_from_number(int number) {
  const auto* value = google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(number);
  if (!value) return std::nullopt;
  return static_cast<E>(value->number());
}

// The value of a generated enum type named exactly `name`, or nothing.
template <class E>
std::optional<E> enum_from_name(std::string_view name) {
  const auto* value = google::protobuf::GetEnumDescriptor<E>()->FindValueByName(std::string(name));
  if (!value) return std::nullopt;
  return static_cast<E>(value->number());
}

// Every value of a generated enum type, in declaration order.
template <class E>
std::vector<E> enum_values() {
  const auto* descriptor = google::protobuf::GetEnumDescriptor<E>();
  std::vector<E> values;
  values.reserve(static_cast<std::size_t>(descriptor->value_count()));
  for (int i = 0; i < descriptor->value_count(); ++i) values.push_back(static_cast<E>(descriptor->value(i)->number()));
  return values;
}

}  // namespace protos
