/*
 * Carries typed calls of the two relay protocols over a transport that deals in method indexes and
 * lists of values. A proxy turns a call into its message's index and an argument list; on the
 * receiving side the matching export object switches on that index, unpacks the list and calls the
 * implementation, whose reply, if the message has one, goes back as a list too. The descriptors
 * give the transport the selector and the value kinds for each index. Enum order, table order, the
 * proxy's packing and the export's unpacking therefore have to change together.
 */
#include "Core/protocols.h"

#include <array>

namespace Core {
namespace {

using xpc::ArgKind;
using xpc::Value;
constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind O = ArgKind::OptionalText;
constexpr ArgKind F = ArgKind::Flag;

// One service message. `reply` tells two cases apart: nullopt marks a one-way message, while an
// empty list marks a reply that carries no values, as for `registerHost`.
struct ServiceRow {
  ServiceMessage message;
  const char* selector;
  const char* label;
  std::vector<ArgKind> arguments;
  std::optional<std::vector<ArgKind>> reply;
  MessageCaller caller;
};

// The tables are never destroyed: connections on the transport thread refer to them until
// the process ends.
const std::vector<ArgKind>& kTwelveTexts = *new std::vector<ArgKind>(12, T);

// The service protocol's table, in declaration order.
const std::vector<ServiceRow>& service_table() {
  // Rows must stand in the order of `ServiceMessage`: `callerOf` and `labelOf` use the enum value
  // as the row index, and the descriptor's methods are pushed in the same order. A row in the
  // wrong place would give messages the selector, kinds and caller role of another.
  static const std::vector<ServiceRow>& rows = *new std::vector<ServiceRow>{
      {ServiceMessage::registerHost, "registerHostWithReply:", "registerHost(withReply:)", {}, std::vector<ArgKind>{},
       MessageCaller::host},
      {ServiceMessage::notifyHostState, "notifyHostStateWithIsUnlocked:passkeysDisabled:",
       "notifyHostState(isUnlocked:passkeysDisabled:)", {F, F}, std::nullopt, MessageCaller::host},
      {ServiceMessage::getHostState, "getHostStateWithReply:", "getHostState(withReply:)", {},
       std::vector<ArgKind>{F, F, F}, MessageCaller::extension},
      {ServiceMessage::requestItems, "requestItemsWithReply:", "requestItems(withReply:)", {}, std::vector<ArgKind>{O},
       MessageCaller::extension},
      {ServiceMessage::deliverItems, "deliverItemsWithRequestId:itemsJson:", "deliverItems(requestId:itemsJson:)", {T, O},
       std::nullopt, MessageCaller::host},
      {ServiceMessage::requestCredentials, "requestCredentialsWithShareId:itemId:withReply:",
       "requestCredentials(shareId:itemId:withReply:)", {T, T}, std::vector<ArgKind>{O}, MessageCaller::extension},
      {ServiceMessage::deliverCredentials, "deliverCredentials:credentialsJson:", "deliverCredentials(_:credentialsJson:)",
       {T, O}, std::nullopt, MessageCaller::host},
      {ServiceMessage::requestItemIcon, "requestItemIconWithShareId:itemId:withReply:",
       "requestItemIcon(shareId:itemId:withReply:)", {T, T}, std::vector<ArgKind>{O}, MessageCaller::extension},
      {ServiceMessage::deliverItemIcon, "deliverItemIconWithRequestId:iconDataURL:", "deliverItemIcon(requestId:iconDataURL:)",
       {T, O}, std::nullopt, MessageCaller::host},
      {ServiceMessage::notifyItemAutofilled, "notifyItemAutofilledWithShareId:itemId:url:",
       "notifyItemAutofilled(shareId:itemId:url:)", {T, T, O}, std::nullopt, MessageCaller::extension},
      {ServiceMessage::notifyPasskeyCreated,
       "notifyPasskeyCreatedWithShareId:itemId:keyId:content:domain:rpId:rpName:userName:userDisplayName:userId:"
       "credentialId:userHandle:withReply:",
       "notifyPasskeyCreated(shareId:itemId:keyId:content:domain:rpId:rpName:userName:userDisplayName:userId:"
       "credentialId:userHandle:withReply:)",
       kTwelveTexts, std::vector<ArgKind>{F}, MessageCaller::extension},
      {ServiceMessage::deliverPasskeyCreationResult, "deliverPasskeyCreationResultWithRequestId:handled:",
       "deliverPasskeyCreationResult(requestId:handled:)", {T, F}, std::nullopt, MessageCaller::host},
  };
  return rows;
}

// Needs a filled text at position `i`. Required and optional texts share one alternative of
// `Value`, a std::optional<std::string>, so it is the kind in the table, not the C++ type, that
// tells them apart.
std::string text_at(const std::vector<Value>& args, std::size_t i) {
  return *std::get<std::optional<std::string>>(args[i]);
}
// For positions declared `O`, where nullopt is a valid value. std::get throws
// std::bad_variant_access if the value holds a flag instead.
std::optional<std::string> optional_at(const std::vector<Value>& args, std::size_t i) {
  return std::get<std::optional<std::string>>(args[i]);
}
bool flag_at(const std::vector<Value>& args, std::size_t i) { return std::get<bool>(args[i]); }
// A required text travels in the same alternative as an optional one, only filled, so the string
// is wrapped here.
Value text(std::string s) { return std::optional<std::string>(std::move(s)); }

// Rebuilds a passkey from ten consecutive texts starting at `first`: 2 for the service message,
// after the share and item ids, and 3 for the callback, which has a request id before them. With
// `first` at 2 the fields come from positions 2 to 11, the last of the twelve arguments. The
// braces fill Passkey by position, so this order must match its fields.
Passkey passkey_from(const std::vector<Value>& args, std::size_t first) {
  return Passkey{text_at(args, first), text_at(args, first + 1), text_at(args, first + 2), text_at(args, first + 3),
                 text_at(args, first + 4), text_at(args, first + 5), text_at(args, first + 6), text_at(args, first + 7),
                 text_at(args, first + 8), text_at(args, first + 9)};
}
// The inverse of `passkey_from`: appends the ten texts in the order in which that function reads
// them. They are all of the same kind, so swapping two here would still match the table's kinds
// and silently put values in the wrong fields. The passkey is taken by value so that its strings
// can be moved out.
void append_passkey(std::vector<Value>& args, Passkey p) {
  for (auto* field : {&p.keyId, &p.content, &p.domain, &p.rpId, &p.rpName, &p.userName, &p.userDisplayName, &p.userId,
                      &p.credentialId, &p.userHandle}) {
    args.push_back(text(std::move(*field)));
  }
}

// Receiving side of the service protocol: unpacks a message by the fixed positions of its table
// row and calls the implementation, which it co-owns.
class ServiceExport final : public xpc::ExportedObject {
 public:
  explicit ServiceExport(std::shared_ptr<KeltoXPCServiceProtocol> impl) : impl_(std::move(impl)) {}
  void invoke(xpc::Invocation in) override {
    auto& a = in.arguments;
    // The callbacks below capture their own copy, so an implementation may keep one and answer
    // after `invoke` has returned and `in` is gone.
    auto reply = in.reply;
    // A missing text still travels as one value, nullopt, in a one-element list, because the rows
    // for these messages declare one optional text.
    auto text_reply = [reply](std::optional<std::string> t) { reply({std::move(t)}); };
    // The index equals the enum value because the table rows stand in enum order. There is no
    // default label, so a compiler that warns about unhandled enumerators will point out a message
    // added to the enum but not here.
    switch (static_cast<ServiceMessage>(in.method)) {
      case ServiceMessage::registerHost:
        return impl_->registerHost([reply] { reply({}); });
      case ServiceMessage::notifyHostState:
        return impl_->notifyHostState(flag_at(a, 0), flag_at(a, 1));
      case ServiceMessage::getHostState:
        // Running, unlocked, passkeys disabled: three values of the same kind, so only their order
        // tells them apart. `ServiceProxy::getHostState` reads them back in this order.
        return impl_->getHostState([reply](bool r, bool u, bool p) { reply({r, u, p}); });
      case ServiceMessage::requestItems:
        return impl_->requestItems(text_reply);
      case ServiceMessage::deliverItems:
        return impl_->deliverItems(text_at(a, 0), optional_at(a, 1));
      case ServiceMessage::requestCredentials:
        return impl_->requestCredentials(text_at(a, 0), text_at(a, 1), text_reply);
      case ServiceMessage::deliverCredentials:
        return impl_->deliverCredentials(text_at(a, 0), optional_at(a, 1));
      case ServiceMessage::requestItemIcon:
        return impl_->requestItemIcon(text_at(a, 0), text_at(a, 1), text_reply);
      case ServiceMessage::deliverItemIcon:
        return impl_->deliverItemIcon(text_at(a, 0), optional_at(a, 1));
      case ServiceMessage::notifyItemAutofilled:
        return impl_->notifyItemAutofilled(text_at(a, 0), text_at(a, 1), optional_at(a, 2));
      case ServiceMessage::notifyPasskeyCreated:
        return impl_->notifyPasskeyCreated(text_at(a, 0), text_at(a, 1), passkey_from(a, 2),
                                           [reply](bool handled) { reply({handled}); });
      case ServiceMessage::deliverPasskeyCreationResult:
        return impl_->deliverPasskeyCreationResult(text_at(a, 0), flag_at(a, 1));
    }
  }

 private:
  std::shared_ptr<KeltoXPCServiceProtocol> impl_;
};

// Receiving side of the callback protocol. Its messages are one-way, so `in.reply` is not used.
// Each has the request id at position 0, which puts share and item ids one place later than in the
// service messages.
class CallbackExport final : public xpc::ExportedObject {
 public:
  explicit CallbackExport(std::shared_ptr<ElectronCallbackProtocol> impl) : impl_(std::move(impl)) {}
  void invoke(xpc::Invocation in) override {
    auto& a = in.arguments;
    switch (static_cast<CallbackMessage>(in.method)) {
      case CallbackMessage::onItemsRequested:
        return impl_->onItemsRequested(text_at(a, 0));
      case CallbackMessage::onCredentialsRequested:
        return impl_->onCredentialsRequested(text_at(a, 0), text_at(a, 1), text_at(a, 2));
      case CallbackMessage::onItemIconRequested:
        return impl_->onItemIconRequested(text_at(a, 0), text_at(a, 1), text_at(a, 2));
      case CallbackMessage::onItemAutofilled:
        return impl_->onItemAutofilled(text_at(a, 0), text_at(a, 1), text_at(a, 2), optional_at(a, 3));
      case CallbackMessage::onPasskeyCreated:
        return impl_->onPasskeyCreated(text_at(a, 0), text_at(a, 1), text_at(a, 2), passkey_from(a, 3));
    }
  }

 private:
  std::shared_ptr<ElectronCallbackProtocol> impl_;
};

// Sending side of the service protocol: each method packs its parameters in the order of the table
// row and sends them under its enum value. Reply callbacks are moved into the closure given to the
// transport, so they live as long as that closure is kept.
class ServiceProxy final : public KeltoXPCServiceProtocol {
 public:
  explicit ServiceProxy(std::shared_ptr<xpc::RemoteProxy> proxy) : proxy_(std::move(proxy)) {}
  void registerHost(Reply reply) override {
    // The reply list is empty for this message; its arrival is the whole answer.
    send(ServiceMessage::registerHost, {}, [reply = std::move(reply)](std::vector<Value>) { reply(); });
  }
  void notifyHostState(bool isUnlocked, bool passkeysDisabled) override {
    send(ServiceMessage::notifyHostState, {isUnlocked, passkeysDisabled});
  }
  void getHostState(HostStateReply reply) override {
    send(ServiceMessage::getHostState, {}, [reply = std::move(reply)](std::vector<Value> v) {
      reply(flag_at(v, 0), flag_at(v, 1), flag_at(v, 2));
    });
  }
  void requestItems(TextReply reply) override { send(ServiceMessage::requestItems, {}, text_reply(std::move(reply))); }
  void deliverItems(std::string requestId, std::optional<std::string> itemsJson) override {
    // The required id has to be wrapped by `text`, while the optional JSON already has the type
    // that `Value` holds and may go out as nullopt.
    send(ServiceMessage::deliverItems, {text(std::move(requestId)), std::move(itemsJson)});
  }
  void requestCredentials(std::string shareId, std::string itemId, TextReply reply) override {
    send(ServiceMessage::requestCredentials, {text(std::move(shareId)), text(std::move(itemId))}, text_reply(std::move(reply)));
  }
  void deliverCredentials(std::string requestId, std::optional<std::string> credentialsJson) override {
    send(ServiceMessage::deliverCredentials, {text(std::move(requestId)), std::move(credentialsJson)});
  }
  void requestItemIcon(std::string shareId, std::string itemId, TextReply reply) override {
    send(ServiceMessage::requestItemIcon, {text(std::move(shareId)), text(std::move(itemId))}, text_reply(std::move(reply)));
  }
  void deliverItemIcon(std::string requestId, std::optional<std::string> iconDataURL) override {
    send(ServiceMessage::deliverItemIcon, {text(std::move(requestId)), std::move(iconDataURL)});
  }
  void notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) override {
    send(ServiceMessage::notifyItemAutofilled, {text(std::move(shareId)), text(std::move(itemId)), std::move(url)});
  }
  void notifyPasskeyCreated(std::string shareId, std::string itemId, Passkey passkey, FlagReply reply) override {
    // The two ids come first and the ten passkey texts after them, at the positions where
    // `ServiceExport` reads them with `passkey_from(a, 2)`.
    std::vector<Value> args{text(std::move(shareId)), text(std::move(itemId))};
    append_passkey(args, std::move(passkey));
    send(ServiceMessage::notifyPasskeyCreated, std::move(args),
         [reply = std::move(reply)](std::vector<Value> v) { reply(flag_at(v, 0)); });
  }
  void deliverPasskeyCreationResult(std::string requestId, bool handled) override {
    send(ServiceMessage::deliverPasskeyCreationResult, {text(std::move(requestId)), handled});
  }

 private:
  // Adapts a text callback to the list form of a reply. The single element may be nullopt, which
  // reaches the callback as no text.
  static std::function<void(std::vector<Value>)> text_reply(TextReply reply) {
    return [reply = std::move(reply)](std::vector<Value> v) { reply(optional_at(v, 0)); };
  }
  // One-way messages are sent with the default, empty `reply`, in line with the nullopt in their
  // rows.
  void send(ServiceMessage m, std::vector<Value> args, std::function<void(std::vector<Value>)> reply = {}) {
    proxy_->send(static_cast<std::size_t>(m), std::move(args), std::move(reply));
  }
  std::shared_ptr<xpc::RemoteProxy> proxy_;
};

// Sending side of the callback protocol, used to reach the host. None of its methods takes a
// reply, so `send` has no parameter for one.
class CallbackProxy final : public ElectronCallbackProtocol {
 public:
  explicit CallbackProxy(std::shared_ptr<xpc::RemoteProxy> proxy) : proxy_(std::move(proxy)) {}
  void onItemsRequested(std::string requestId) override { send(CallbackMessage::onItemsRequested, {text(std::move(requestId))}); }
  void onCredentialsRequested(std::string requestId, std::string shareId, std::string itemId) override {
    send(CallbackMessage::onCredentialsRequested, {text(std::move(requestId)), text(std::move(shareId)), text(std::move(itemId))});
  }
  void onItemIconRequested(std::string requestId, std::string shareId, std::string itemId) override {
    send(CallbackMessage::onItemIconRequested, {text(std::move(requestId)), text(std::move(shareId)), text(std::move(itemId))});
  }
  void onItemAutofilled(std::string requestId, std::string shareId, std::string itemId,
                        std::optional<std::string> url) override {
    send(CallbackMessage::onItemAutofilled,
         {text(std::move(requestId)), text(std::move(shareId)), text(std::move(itemId)), std::move(url)});
  }
  void onPasskeyCreated(std::string requestId, std::string shareId, std::string itemId, Passkey passkey) override {
    // Three ids before the ten passkey texts make the thirteen arguments of the descriptor, and
    // the receiver reads the passkey from position 3.
    std::vector<Value> args{text(std::move(requestId)), text(std::move(shareId)), text(std::move(itemId))};
    append_passkey(args, std::move(passkey));
    send(CallbackMessage::onPasskeyCreated, std::move(args));
  }

 private:
  void send(CallbackMessage m, std::vector<Value> args) { proxy_->send(static_cast<std::size_t>(m), std::move(args)); }
  std::shared_ptr<xpc::RemoteProxy> proxy_;
};

}  // namespace

const xpc::ProtocolDescriptor& keltoXPCServiceProtocol() {
  // Built from the service table on the first call; later calls return the same object. Its
  // address is the protocol's identity in `asKeltoXPCServiceProtocol`, so there must be only one.
  // The initialisation of a function-local static is thread-safe, so concurrent first calls still
  // build it once.
  static const xpc::ProtocolDescriptor& protocol = *[] {
    auto* p = new xpc::ProtocolDescriptor{"KeltoXPCServiceProtocol", {}};
    for (const auto& row : service_table()) p->methods.push_back({row.selector, row.label, row.arguments, row.reply});
    return p;
  }();
  return protocol;
}

// The methods must stand in the order of `CallbackMessage`, whose values are the indexes sent.
// There is no caller column here, as these messages all go from the service to the host.
const xpc::ProtocolDescriptor& electronCallbackProtocol() {
  static const xpc::ProtocolDescriptor& protocol = *new xpc::ProtocolDescriptor{
      "ElectronCallbackProtocol",
      {
          {"onItemsRequestedWithRequestId:", "onItemsRequested(requestId:)", {T}, std::nullopt},
          {"onCredentialsRequestedWithRequestId:shareId:itemId:", "onCredentialsRequested(requestId:shareId:itemId:)",
           {T, T, T}, std::nullopt},
          {"onItemIconRequestedWithRequestId:shareId:itemId:", "onItemIconRequested(requestId:shareId:itemId:)", {T, T, T},
           std::nullopt},
          {"onItemAutofilledWithRequestId:shareId:itemId:url:", "onItemAutofilled(requestId:shareId:itemId:url:)",
           {T, T, T, O}, std::nullopt},
          {"onPasskeyCreatedWithRequestId:shareId:itemId:keyId:content:domain:rpId:rpName:userName:userDisplayName:"
           "userId:credentialId:userHandle:",
           "onPasskeyCreated(requestId:shareId:itemId:keyId:content:domain:rpId:rpName:userName:userDisplayName:userId:"
           "credentialId:userHandle:)",
           std::vector<ArgKind>(13, T), std::nullopt},
      }};
  return protocol;
}

// Indexes the table without a range check, so `message` must be a declared enumerator. For
// example, `getHostState` is 2 and selects the third row, whose caller is the extension.
MessageCaller callerOf(ServiceMessage message) { return service_table()[static_cast<std::size_t>(message)].caller; }

// The view refers to a string literal in the table, so it stays valid until the process ends.
std::string_view labelOf(ServiceMessage message) { return service_table()[static_cast<std::size_t>(message)].label; }

// The implementation's static type picks the overload, and it must fit the interface set on the
// connection: the protocols number their messages independently, so index 0 is `registerHost` in
// one and `onItemsRequested` in the other.
std::shared_ptr<xpc::ExportedObject> exportedObject(std::shared_ptr<KeltoXPCServiceProtocol> implementation) {
  return std::make_shared<ServiceExport>(std::move(implementation));
}
std::shared_ptr<xpc::ExportedObject> exportedObject(std::shared_ptr<ElectronCallbackProtocol> implementation) {
  return std::make_shared<CallbackExport>(std::move(implementation));
}

std::shared_ptr<KeltoXPCServiceProtocol> asKeltoXPCServiceProtocol(std::shared_ptr<xpc::RemoteProxy> proxy) {
  // Compares descriptor addresses, not names, so a proxy passes only if its protocol is the very
  // object that `keltoXPCServiceProtocol` returns. The check stands before the move, which leaves
  // `proxy` empty.
  if (!proxy || proxy->protocol() != &keltoXPCServiceProtocol()) return nullptr;
  return std::make_shared<ServiceProxy>(std::move(proxy));
}
std::shared_ptr<ElectronCallbackProtocol> asElectronCallbackProtocol(std::shared_ptr<xpc::RemoteProxy> proxy) {
  // The same identity check against the callback descriptor; a proxy for the service protocol
  // gives null here.
  if (!proxy || proxy->protocol() != &electronCallbackProtocol()) return nullptr;
  return std::make_shared<CallbackProxy>(std::move(proxy));
}

}  // namespace Core
