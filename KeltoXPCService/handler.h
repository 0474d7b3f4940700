#pragma once

// KeltoXPCHandler: the object exported on one accepted connection. Every method first passes
// the role gate; a caller of the other role is cut off (its connection invalidated) and the
// extension-side methods with a reply still answer (false flags, no text, false); the
// registration reply of a peer that is not the host is never called.

#include <memory>

#include "Core/protocols.h"
#include "KeltoXPCService/peer_role.h"
#include "KeltoXPCService/service_delegate.h"

namespace kelto_service {

class KeltoXPCHandler final : public Core::KeltoXPCServiceProtocol {
 public:
  KeltoXPCHandler(std::shared_ptr<KeltoXPCServiceDelegate> service, std::weak_ptr<xpc::Connection> connection,
                  PeerRole role);

  void registerHost(Core::Reply reply) override;
  void notifyHostState(bool isUnlocked, bool passkeysDisabled) override;
  void getHostState(Core::HostStateReply reply) override;
  void requestItems(Core::TextReply reply) override;
  void deliverItems(std::string requestId, std::optional<std::string> itemsJson) override;
  void requestCredentials(std::string shareId, std::string itemId, Core::TextReply reply) override;
  void deliverCredentials(std::string requestId, std::optional<std::string> credentialsJson) override;
  void requestItemIcon(std::string shareId, std::string itemId, Core::TextReply reply) override;
  void deliverItemIcon(std::string requestId, std::optional<std::string> iconDataURL) override;
  void notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) override;
  void notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey, Core::FlagReply reply) override;
  void deliverPasskeyCreationResult(std::string requestId, bool handled) override;

  PeerRole role() const { return role_; }

 private:
  // The role gate: the method's caller role comes from the protocol table.
  bool isPeerRole(Core::ServiceMessage method);
  std::uint64_t connectionId() const;
  // Relays a text request: no host, or the caps reached, answers at once with no text.
  void relayTextRequest(Core::TextReply reply,
                        const std::function<void(Core::ElectronCallbackProtocol&, std::string)>& call);
  void deliverText(const std::string& requestId, std::optional<std::string> text);

  std::shared_ptr<KeltoXPCServiceDelegate> service_;
  std::weak_ptr<xpc::Connection> connection_;
  PeerRole role_;
};

}  // namespace kelto_service
