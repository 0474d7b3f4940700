#pragma once

// The two use cases that answer the system's requests: HandleCredentialRequest (a credential
// for an identity the system already knows) and HandleAutoFillAction (what the user chose in
// the login list). Both run on the caller's actor (the main actor) and suspend only while they
// wait for the host bridge, the time-limited notification or the system.

#include <asio/awaitable.hpp>

#include <memory>

#include "AutoFillEngine/core_use_cases.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/modes.h"
#include "AutoFillEngine/passkey_use_cases.h"
#include "platform/authentication_services/extension_context.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine {

class HandleCredentialRequestUseCase {
 public:
  virtual ~HandleCredentialRequestUseCase() = default;
  // The credential that answers `request`; never ends the request itself. Throws the
  // NSError of ASExtensionError 101 for an identity without record identifier, the bridge's
  // errors unchanged, AutoFillError::unknownCredentialRequest (a one-time code or passkey
  // before macOS 15, another kind of request or identity), passkeyNotFound(combined id), and
  // the core's TotpError or PasskeyError.
  virtual asio::awaitable<std::shared_ptr<const AS::ASAuthorizationCredential>> execute(CredentialRequest request) = 0;
};

class HandleAutoFillActionUseCase {
 public:
  virtual ~HandleAutoFillActionUseCase() = default;
  // Carries out `action` and ends the request on `context`: completes it, or cancels it (code
  // 0 for a registration that fails or that the host does not accept, 1 for cancel). Only the
  // password and passkey-assertion actions throw, leaving the request open.
  virtual asio::awaitable<void> execute(AutoFillAction action,
                                        std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) = 0;
};

class HandleCredentialRequest final : public HandleCredentialRequestUseCase {
 public:
  HandleCredentialRequest(std::shared_ptr<HostAppBridgeProtocol> bridge,
                          std::shared_ptr<CalculateTotpTokenUseCase> calculateTotpToken,
                          std::shared_ptr<ResolvePasskeyChallengeUseCase> resolvePasskeyChallenge)
      : bridge_(std::move(bridge)),
        calculate_totp_token_(std::move(calculateTotpToken)),
        resolve_passkey_challenge_(std::move(resolvePasskeyChallenge)) {}

  asio::awaitable<std::shared_ptr<const AS::ASAuthorizationCredential>> execute(CredentialRequest request) override;

 private:
  std::shared_ptr<HostAppBridgeProtocol> bridge_;
  std::shared_ptr<CalculateTotpTokenUseCase> calculate_totp_token_;
  std::shared_ptr<ResolvePasskeyChallengeUseCase> resolve_passkey_challenge_;
};

class HandleAutoFillAction final : public HandleAutoFillActionUseCase {
 public:
  // The limit on the autofill notification, whose failure is dropped.
  static constexpr double kNotificationTimeLimit = 3.0;

  // `clock` (which must outlive the use case) times the autofill notification.
  HandleAutoFillAction(std::shared_ptr<HostAppBridgeProtocol> bridge,
                       std::shared_ptr<ResolvePasskeyChallengeUseCase> resolvePasskeyChallenge,
                       std::shared_ptr<CreatePasskeyUseCase> createPasskey,
                       dispatch::Clock& clock = dispatch::system_clock())
      : bridge_(std::move(bridge)),
        resolve_passkey_challenge_(std::move(resolvePasskeyChallenge)),
        create_passkey_(std::move(createPasskey)),
        clock_(clock) {}

  asio::awaitable<void> execute(AutoFillAction action,
                                std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) override;

 private:
  asio::awaitable<void> autofillPassword(AutoFillAction::AutofillPassword action,
                                         std::shared_ptr<AS::ASCredentialProviderExtensionContext> context);
  asio::awaitable<void> authenticatePasskey(AutoFillAction::AuthenticatePasskey action,
                                            std::shared_ptr<AS::ASCredentialProviderExtensionContext> context);
  asio::awaitable<void> registerPasskey(AutoFillAction::RegisterPasskey action,
                                        std::shared_ptr<AS::ASCredentialProviderExtensionContext> context);

  std::shared_ptr<HostAppBridgeProtocol> bridge_;
  std::shared_ptr<ResolvePasskeyChallengeUseCase> resolve_passkey_challenge_;
  std::shared_ptr<CreatePasskeyUseCase> create_passkey_;
  dispatch::Clock& clock_;
};

}  // namespace AutoFillEngine
