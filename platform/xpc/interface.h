#pragma once

// Interface descriptors: one table per protocol drives the encoding of its messages, the typed
// proxies and dispatch on the receiving side. A protocol's table is a static object; an
// interface refers to it, and two interfaces are of the same protocol when they refer to the
// same table.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/xpc/wire.h"

namespace xpc {

struct MethodDescriptor {
  std::string_view selector;  // "requestItemsWithReply:"
  std::string_view label;     // "requestItems(withReply:)", the name in messages and logs
  std::vector<ArgKind> arguments;
  // The reply block's arguments; nothing for a message without reply.
  std::optional<std::vector<ArgKind>> reply;
};

struct ProtocolDescriptor {
  std::string_view name;
  std::vector<MethodDescriptor> methods;

  // The index of `selector`, or nothing.
  std::optional<std::size_t> find(std::string_view selector) const {
    for (std::size_t i = 0; i < methods.size(); ++i) {
      if (methods[i].selector == selector) return i;
    }
    return std::nullopt;
  }
};

// NSXPCInterface: an interface made from a protocol's table.
class Interface {
 public:
  Interface() = default;
  static Interface withProtocol(const ProtocolDescriptor& protocol) { return Interface(&protocol); }
  const ProtocolDescriptor* protocol() const { return protocol_; }
  explicit operator bool() const { return protocol_ != nullptr; }

 private:
  explicit Interface(const ProtocolDescriptor* protocol) : protocol_(protocol) {}
  const ProtocolDescriptor* protocol_ = nullptr;
};

}  // namespace xpc
