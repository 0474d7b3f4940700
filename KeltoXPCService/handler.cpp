/*
 * Each call from a peer passes the role gate first, then works on state held by the shared
 * delegate, so the handler itself keeps only its connection and role. A request from the extension
 * looks up the host proxy, files its reply under a fresh id and passes that id to the host. The
 * host's later delivery arrives on another handler, which takes the reply back out by id and calls
 * it. Replies are thus filed before the host is called and are answered from whichever handler
 * receives the id.
 */
#include "KeltoXPCService/handler.h"

#include "Core/service_identity.h"
#include "platform/foundation/uuid.h"
#include "platform/log/logger.h"

namespace kelto_service {
namespace {

using Core::ServiceMessage;

const oslog::Logger& serviceLog() {
  // Never destroyed: the transport thread may log while statics are torn down at exit.
  static const oslog::Logger* log = new oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-service");
  return *log;
}
const oslog::Logger& peerLog() {
  // Never destroyed: the transport thread may log while statics are torn down at exit.
  static const oslog::Logger* log = new oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-peer");
  return *log;
}
const char* text(bool b) { return b ? "true" : "false"; }

// Two-way mapping: a message whose caller is not the host belongs to the extension.
PeerRole roleFor(ServiceMessage m) {
  return Core::callerOf(m) == Core::MessageCaller::host ? PeerRole::host : PeerRole::autofillExtension;
}

}  // namespace

KeltoXPCHandler::KeltoXPCHandler(std::shared_ptr<KeltoXPCServiceDelegate> service,
                                 std::weak_ptr<xpc::Connection> connection, PeerRole role)
    : service_(std::move(service)), connection_(std::move(connection)), role_(role) {}

// Pending replies are filed under this id, and 0 stands for a connection that has already gone.
std::uint64_t KeltoXPCHandler::connectionId() const {
  auto c = connection_.lock();
  return c ? c->objectIdentifier() : 0;
}

// Returning false does not answer the peer: the calling method must return at once and give its
// own refusal if it has a reply. The rejection is logged before the connection is invalidated.
bool KeltoXPCHandler::isPeerRole(ServiceMessage method) {
  if (role_ == roleFor(method)) return true;
  serviceLog().error("Rejected %{public}@ from %{public}@", Core::labelOf(method), rawValue(role_));
  if (auto c = connection_.lock()) c->invalidate();
  return false;
}

void KeltoXPCHandler::registerHost(Core::Reply reply) {
  if (!isPeerRole(ServiceMessage::registerHost)) return;  // the reply is never called
  serviceLog().info("registerHost called");
  // Binding comes before the reply, so a host that waits for the reply can send its state next and
  // be recognised as registered.
  if (auto c = connection_.lock()) service_->bindHost(c);
  reply();
}

void KeltoXPCHandler::notifyHostState(bool isUnlocked, bool passkeysDisabled) {
  if (!isPeerRole(ServiceMessage::notifyHostState)) return;
  serviceLog().info("notifyHostState(isUnlocked=%{public}@ passkeysDisabled=%{public}@)", text(isUnlocked),
                    text(passkeysDisabled));
  auto c = connection_.lock();
  // The delegate checks the registration and stores the flags in one call, keyed by connection id.
  // A connection that has gone is treated like an unregistered one.
  if (!c || !service_->storeHostStateIfRegistered(c->objectIdentifier(), isUnlocked, passkeysDisabled)) {
    peerLog().error("Ignoring host state from unregistered connection");
  }
}

void KeltoXPCHandler::getHostState(Core::HostStateReply reply) {
  if (!isPeerRole(ServiceMessage::getHostState)) return reply(false, false, false);
  // One copy of the state serves both the log line and the reply, so the two agree even if the
  // host changes it meanwhile.
  auto state = service_->hostState();
  serviceLog().info("getHostState -> isRunning=%{public}@ isUnlocked=%{public}@ passkeysDisabled=%{public}@",
                    text(state.isRunning), text(state.isUnlocked), text(state.passkeysDisabled));
  reply(state.isRunning, state.isUnlocked, state.passkeysDisabled);
}

// Shared path of the three text requests. The reply is either called here with no text or left
// with the delegate, and the host is asked only in the second case.
void KeltoXPCHandler::relayTextRequest(Core::TextReply reply,
                                       const std::function<void(Core::ElectronCallbackProtocol&, std::string)>& call) {
  auto proxy = service_->electronProxy();
  if (!proxy) return reply(std::nullopt);
  auto requestId = foundation::UUID().uuidString();
  // Filed before the host is called, since a delivery could come back before that call returns and
  // would find no reply. It is passed without a move so it can still be called here when the
  // delegate refuses it.
  if (!service_->storePendingReply(requestId, connectionId(), reply)) return reply(std::nullopt);
  call(*proxy, std::move(requestId));
}

void KeltoXPCHandler::requestItems(Core::TextReply reply) {
  if (!isPeerRole(ServiceMessage::requestItems)) return reply(std::nullopt);
  relayTextRequest(std::move(reply), [](Core::ElectronCallbackProtocol& host, std::string id) {
    host.onItemsRequested(std::move(id));
  });
}

void KeltoXPCHandler::requestCredentials(std::string shareId, std::string itemId, Core::TextReply reply) {
  if (!isPeerRole(ServiceMessage::requestCredentials)) return reply(std::nullopt);
  // Capturing by reference is sound because relayTextRequest runs the callable before it returns,
  // and at most once, so the strings can be moved out.
  relayTextRequest(std::move(reply), [&](Core::ElectronCallbackProtocol& host, std::string id) {
    host.onCredentialsRequested(std::move(id), std::move(shareId), std::move(itemId));
  });
}

void KeltoXPCHandler::requestItemIcon(std::string shareId, std::string itemId, Core::TextReply reply) {
  if (!isPeerRole(ServiceMessage::requestItemIcon)) return reply(std::nullopt);
  relayTextRequest(std::move(reply), [&](Core::ElectronCallbackProtocol& host, std::string id) {
    host.onItemIconRequested(std::move(id), std::move(shareId), std::move(itemId));
  });
}

void KeltoXPCHandler::notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) {
  if (!isPeerRole(ServiceMessage::notifyItemAutofilled)) return;
  auto proxy = service_->electronProxy();
  if (!proxy) return;
  // This id is not filed anywhere: the notification expects no answer, and it is dropped silently
  // when there is no host.
  proxy->onItemAutofilled(foundation::UUID().uuidString(), std::move(shareId), std::move(itemId), std::move(url));
}

// Follows the same steps as relayTextRequest, but files a flag reply and answers false where that
// one gives no text.
void KeltoXPCHandler::notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey,
                                           Core::FlagReply reply) {
  if (!isPeerRole(ServiceMessage::notifyPasskeyCreated)) return reply(false);
  auto proxy = service_->electronProxy();
  if (!proxy) return reply(false);
  auto requestId = foundation::UUID().uuidString();
  if (!service_->storePendingBoolReply(requestId, connectionId(), reply)) return reply(false);
  proxy->onPasskeyCreated(std::move(requestId), std::move(shareId), std::move(itemId), std::move(passkey));
}

void KeltoXPCHandler::deliverText(const std::string& requestId, std::optional<std::string> text) {
  // The request id alone selects the reply; the kind of delivery is not matched.
  if (auto reply = service_->takePendingReply(requestId)) reply(std::move(text));
}

void KeltoXPCHandler::deliverItems(std::string requestId, std::optional<std::string> itemsJson) {
  if (!isPeerRole(ServiceMessage::deliverItems)) return;
  deliverText(requestId, std::move(itemsJson));
}

void KeltoXPCHandler::deliverCredentials(std::string requestId, std::optional<std::string> credentialsJson) {
  if (!isPeerRole(ServiceMessage::deliverCredentials)) return;
  deliverText(requestId, std::move(credentialsJson));
}

void KeltoXPCHandler::deliverItemIcon(std::string requestId, std::optional<std::string> iconDataURL) {
  if (!isPeerRole(ServiceMessage::deliverItemIcon)) return;
  deliverText(requestId, std::move(iconDataURL));
}

void KeltoXPCHandler::deliverPasskeyCreationResult(std::string requestId, bool handled) {
  if (!isPeerRole(ServiceMessage::deliverPasskeyCreationResult)) return;
  // Flag replies are taken through their own call, so the result reaches a callback that expects a
  // bool.
  if (auto reply = service_->takePendingBoolReply(requestId)) reply(handled);
}

}  // namespace kelto_service
