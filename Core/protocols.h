#pragma once

// The two protocols of the relay service, from one table each (protocols.cpp): selectors,
// argument-label names, argument and reply kinds, and for the service protocol the one role
// allowed to call each message. The transport encodes and checks messages by these tables,
// the typed proxies below send by them, and the service's role gate reads the caller column.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/records.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/interface.h"

namespace Core {

// The messages the host and the extension send to the service, in declaration order.
enum class ServiceMessage : std::size_t {
  registerHost,
  notifyHostState,
  getHostState,
  requestItems,
  deliverItems,
  requestCredentials,
  deliverCredentials,
  requestItemIcon,
  deliverItemIcon,
  notifyItemAutofilled,
  notifyPasskeyCreated,
  deliverPasskeyCreationResult,
};

// The messages the service sends to the registered host, in declaration order.
enum class CallbackMessage : std::size_t {
  onItemsRequested,
  onCredentialsRequested,
  onItemIconRequested,
  onItemAutofilled,
  onPasskeyCreated,
};

// Who may send a service message.
enum class MessageCaller { host, extension };

const xpc::ProtocolDescriptor& keltoXPCServiceProtocol();
const xpc::ProtocolDescriptor& electronCallbackProtocol();
MessageCaller callerOf(ServiceMessage message);
// The argument-label name, "getHostState(withReply:)".
std::string_view labelOf(ServiceMessage message);

using Reply = std::function<void()>;
using HostStateReply = std::function<void(bool isRunning, bool isUnlocked, bool passkeysDisabled)>;
using TextReply = std::function<void(std::optional<std::string>)>;
using FlagReply = std::function<void(bool)>;

// KeltoXPCServiceProtocol. Each reply handed to an implementation is called at most once.
class KeltoXPCServiceProtocol {
 public:
  virtual ~KeltoXPCServiceProtocol() = default;
  virtual void registerHost(Reply reply) = 0;
  virtual void notifyHostState(bool isUnlocked, bool passkeysDisabled) = 0;
  virtual void getHostState(HostStateReply reply) = 0;
  virtual void requestItems(TextReply reply) = 0;
  virtual void deliverItems(std::string requestId, std::optional<std::string> itemsJson) = 0;
  virtual void requestCredentials(std::string shareId, std::string itemId, TextReply reply) = 0;
  virtual void deliverCredentials(std::string requestId, std::optional<std::string> credentialsJson) = 0;
  virtual void requestItemIcon(std::string shareId, std::string itemId, TextReply reply) = 0;
  virtual void deliverItemIcon(std::string requestId, std::optional<std::string> iconDataURL) = 0;
  virtual void notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) = 0;
  // The ten passkey texts travel as separate arguments after the two identifiers, in the
  // order of Passkey's fields.
  virtual void notifyPasskeyCreated(std::string shareId, std::string itemId, Passkey passkey, FlagReply reply) = 0;
  virtual void deliverPasskeyCreationResult(std::string requestId, bool handled) = 0;
};

// ElectronCallbackProtocol: one-way notifications to the host.
class ElectronCallbackProtocol {
 public:
  virtual ~ElectronCallbackProtocol() = default;
  virtual void onItemsRequested(std::string requestId) = 0;
  virtual void onCredentialsRequested(std::string requestId, std::string shareId, std::string itemId) = 0;
  virtual void onItemIconRequested(std::string requestId, std::string shareId, std::string itemId) = 0;
  virtual void onItemAutofilled(std::string requestId, std::string shareId, std::string itemId,
                                std::optional<std::string> url) = 0;
  virtual void onPasskeyCreated(std::string requestId, std::string shareId, std::string itemId, Passkey passkey) = 0;
};

// Exports an implementation: the object for Connection::setExportedObject.
std::shared_ptr<xpc::ExportedObject> exportedObject(std::shared_ptr<KeltoXPCServiceProtocol> implementation);
std::shared_ptr<xpc::ExportedObject> exportedObject(std::shared_ptr<ElectronCallbackProtocol> implementation);

// The typed form of a remote proxy, or nothing when the proxy is not of that protocol (the
// connection's remote-object interface is another or unset): the failed protocol cast.
std::shared_ptr<KeltoXPCServiceProtocol> asKeltoXPCServiceProtocol(std::shared_ptr<xpc::RemoteProxy> proxy);
std::shared_ptr<ElectronCallbackProtocol> asElectronCallbackProtocol(std::shared_ptr<xpc::RemoteProxy> proxy);

}  // namespace Core
