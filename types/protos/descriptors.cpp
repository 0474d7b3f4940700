/*
 * Implements the lookups and message operations on top of libprotobuf's own descriptors and keeps
 * no state itself. The two finders build a full name and ask the file's pool for it, while the
 * enum index is counted afresh by walking the file's messages. The type-erased operations get new
 * messages from the prototype that default_instance returns, and compare descriptors before they
 * copy or compare contents.
 */
#include "types/protos/descriptors.h"

#include <stdexcept>
#include <string>

#include <google/protobuf/descriptor.pb.h>

#include "types/protos/message.h"

namespace protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

std::string qualified(const FileDescriptor* file, std::string_view relative_name) {
  std::string name = file->package();
  // A file without a package gets no leading dot.
  if (!name.empty()) name += '.';
  name.append(relative_name);
  return name;
}

// Counts the nested enums declared before `target` in a pre-order walk of `message`; true once
// `target` is reached.
bool count_until(const Descriptor* message, const EnumDescriptor* target, int& count) {
  // A message's own enums count before those of its nested messages.
  for (int i = 0; i < message->enum_type_count(); ++i) {
    if (message->enum_type(i) == target) return true;
    ++count;
  }
  for (int i = 0; i < message->nested_type_count(); ++i) {
    if (count_until(message->nested_type(i), target, count)) return true;
  }
  return false;
}

void require_type(const Descriptor* type, const Message& message) {
  // Descriptors are compared by address, so a type of the same name built in another pool is
  // refused.
  if (message.GetDescriptor() != type) throw std::logic_error("wrong message type");
}

}  // namespace

std::vector<std::uint8_t> stored_descriptor(const FileDescriptor* file) {
  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  // CopyTo leaves the JSON names out; this call adds them to the fields already copied, so it has
  // to come second.
  file->CopyJsonNameTo(&proto);
  // ByteSizeLong also caches the sizes the next call relies on, so proto must not change between
  // the two.
  std::vector<std::uint8_t> out(proto.ByteSizeLong());
  proto.SerializeWithCachedSizesToArray(out.data());
  return out;
}

const Descriptor* find_message(const FileDescriptor* file, std::string_view relative_name) {
  const Descriptor* found = file->pool()->FindMessageTypeByName(qualified(file, relative_name));
  // The pool can hold several files with the same package, so a match declared in another file
  // counts as not found.
  return found && found->file() == file ? found : nullptr;
}

const EnumDescriptor* find_enum(const FileDescriptor* file, std::string_view relative_name) {
  const EnumDescriptor* found = file->pool()->FindEnumTypeByName(qualified(file, relative_name));
  return found && found->file() == file ? found : nullptr;
}

int enum_index(const EnumDescriptor* descriptor) {
  if (!descriptor->containing_type()) return descriptor->index();
  const FileDescriptor* file = descriptor->file();
  // index() of a nested enum counts only within its message, so the file-wide count starts past
  // the top-level enums: with two of those, the first nested enum gets 2.
  int count = file->enum_type_count();
  for (int i = 0; i < file->message_type_count(); ++i) {
    if (count_until(file->message_type(i), descriptor, count)) return count;
  }
  throw std::logic_error("enum not declared in its own file");
}

std::unique_ptr<Message> new_message(const Descriptor* type) { return std::unique_ptr<Message>(default_instance(type).New()); }

const Message& default_instance(const Descriptor* type) {
  // The generated factory returns null for a type that is not compiled in, and it keeps ownership
  // of the prototype.
  const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
  if (!prototype) throw std::logic_error("wrong message type");
  return *prototype;
}

std::unique_ptr<Message> copy_message(const Descriptor* type, const Message& message) {
  require_type(type, message);
  std::unique_ptr<Message> copy = new_message(type);
  copy->CopyFrom(message);
  return copy;
}

bool equal_as(const Descriptor* type, const Message& a, const Message& b) {
  require_type(type, a);
  require_type(type, b);
  return equal(a, b);
}

}  // namespace protos
