/*
 * Turns a credential request or a user's action into an answer for the system.
 * HandleCredentialRequest fetches the item's credentials over the bridge, chooses password,
 * one-time code or passkey by the request's dynamic type and returns the credential without
 * touching a context. HandleAutoFillAction branches on the action's variant and ends the request
 * itself, through perform, cancel or, for a registration, a direct call on the context. Both sign
 * with the same kind of resolver and build the result in assertionCredential. Binary passkey
 * fields travel over the bridge as base64 text and have to decode before use.
 */
#include "AutoFillEngine/request_use_cases.h"

#include "AutoFillEngine/context_completion.h"
#include "AutoFillEngine/errors.h"
#include "Core/with_timeout.h"
#include "common/encoding/base64.h"
#include "platform/authentication_services/os_version.h"
#include "platform/dispatch/continuation.h"

namespace AutoFillEngine {
namespace {

using encoding::base64_decode;
using encoding::base64_encode;

// Moves the signature, hash, authenticator data and credential identifier out of `r`, so the
// caller must not read those afterwards. The user handle and relying party are separate parameters
// because the callers take them from different places: the stored entry in one, the response in
// the other.
std::shared_ptr<AS::ASPasskeyAssertionCredential> assertionCredential(passkey::AuthenticateWithPasskeyIosResponse& r,
                                                                       Bytes userHandle, std::string relyingParty) {
  auto credential = std::make_shared<AS::ASPasskeyAssertionCredential>(
      std::move(userHandle), std::move(relyingParty), std::move(r.signature), std::move(r.client_data_hash),
      std::move(r.authenticator_data), std::move(r.credential_id));
  attachAssertionPrfOutput(r.prf, *credential);
  return credential;
}

}  // namespace

asio::awaitable<std::shared_ptr<const AS::ASAuthorizationCredential>> HandleCredentialRequest::execute(
    CredentialRequest request) {
  // Local copies keep the collaborators alive while the coroutine is suspended; nothing after the
  // fetch goes through `this`.
  auto bridge = bridge_;
  auto calculateTotpToken = calculate_totp_token_;
  auto resolvePasskeyChallenge = resolve_passkey_challenge_;

  // The request is a by-value parameter held in the coroutine frame, so the identity it owns
  // outlives the suspension below.
  const auto& identity = request->credentialIdentity();
  // Checked before the bridge is asked, so such a request costs no fetch.
  if (!identity || !identity->recordIdentifier()) {
    throw AS::ASExtensionError::error(AS::ASExtensionError::Code::credentialIdentityNotFound);
  }
  const std::string combinedId = *identity->recordIdentifier();
  Core::BridgedCredentials credentials = co_await bridge->requestCredentials(combinedId);

  // The request's class decides the kind. A password request whose identity is of another class
  // still succeeds, with an empty user name.
  if (dynamic_cast<const AS::ASPasswordCredentialRequest*>(request.get())) {
    const auto* passwordIdentity = dynamic_cast<const AS::ASPasswordCredentialIdentity*>(identity.get());
    co_return std::make_shared<AS::ASPasswordCredential>(passwordIdentity ? passwordIdentity->user() : std::string(),
                                                         credentials.password);
  }
  // One-time codes and passkeys are served only on macOS 15 or later (after the fetch above).
  if (!AS::isMacOS15OrLater()) throw AutoFillError::unknownCredentialRequest();

  if (dynamic_cast<const AS::ASOneTimeCodeCredentialRequest*>(request.get())) {
    co_return std::make_shared<AS::ASOneTimeCodeCredential>(calculateTotpToken->execute(credentials.totpUri).token);
  }
  // Both casts have to succeed: a passkey request that carries a password identity is refused
  // here, not searched for.
  const auto* passkeyRequest = dynamic_cast<const AS::ASPasskeyCredentialRequest*>(request.get());
  const auto* passkeyIdentity = dynamic_cast<const AS::ASPasskeyCredentialIdentity*>(identity.get());
  if (!passkeyRequest || !passkeyIdentity) throw AutoFillError::unknownCredentialRequest();

  // Points into credentials.passkeys, so that vector must stay unchanged until the end of the
  // function.
  const Core::BridgedCredentials::Passkey* picked = nullptr;
  for (const auto& stored : credentials.passkeys) {
    // Exact comparison, done before any decoding: "Example.com" does not match a stored
    // "example.com".
    if (stored.rpId != passkeyIdentity->relyingPartyIdentifier() || stored.userName != passkeyIdentity->userName()) {
      continue;
    }
    // Identifiers are compared as bytes. An entry that does not decode is skipped and the search
    // goes on; the first full match wins.
    auto credentialId = base64_decode(stored.credentialId);
    if (credentialId && *credentialId == passkeyIdentity->credentialID()) {
      picked = &stored;
      break;
    }
  }
  if (!picked) throw AutoFillError::passkeyNotFound(combinedId);
  // A stored field that does not decode is reported just like a missing passkey, under the
  // combined identifier.
  auto content = base64_decode(picked->content);
  if (!content) throw AutoFillError::passkeyNotFound(combinedId);
  auto userHandle = base64_decode(picked->userHandle);
  if (!userHandle) throw AutoFillError::passkeyNotFound(combinedId);

  passkey::AuthenticateWithPasskeyIosRequest assertion;
  assertion.service_identifier = passkeyIdentity->relyingPartyIdentifier();
  assertion.passkey = std::move(*content);
  assertion.client_data_hash = passkeyRequest->clientDataHash();
  assertion.prf = requestAssertionPrfValues(passkeyIdentity->credentialID(), *passkeyRequest);
  auto response = resolvePasskeyChallenge->execute(std::move(assertion));
  // The user handle and relying party come from the stored entry, not from the response.
  co_return assertionCredential(response, std::move(*userHandle), picked->rpId);
}

asio::awaitable<void> HandleAutoFillAction::execute(AutoFillAction action,
                                                    std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) {
  // get_if points into this frame's own copy of the action, so the payload can be moved out
  // without affecting the caller.
  if (auto* password = std::get_if<AutoFillAction::AutofillPassword>(&action.value)) {
    co_await autofillPassword(std::move(*password), std::move(context));
  } else if (auto* passkey = std::get_if<AutoFillAction::AuthenticatePasskey>(&action.value)) {
    co_await authenticatePasskey(std::move(*passkey), std::move(context));
  } else if (auto* registration = std::get_if<AutoFillAction::RegisterPasskey>(&action.value)) {
    co_await registerPasskey(std::move(*registration), std::move(context));
  } else {
    // Takes every other alternative, so a new kind of action added to the variant would cancel
    // here without a compile error.
    cancel(*context, AS::ASExtensionError::Code::userCanceled);
  }
}

asio::awaitable<void> HandleAutoFillAction::autofillPassword(
    AutoFillAction::AutofillPassword action, std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) {
  auto bridge = bridge_;
  dispatch::Clock& clock = clock_;
  const LoginUiModel& login = action.login;
  // Comes before the notification: if the fetch throws, the host has not been told of an autofill.
  Core::BridgedCredentials credentials = co_await bridge->requestCredentials(login.id);
  try {
    // Awaited before the password is completed, so a host that hangs delays the password by the
    // limit of 3.0 seconds.
    co_await Core::withTimeout<void>(
        kNotificationTimeLimit,
        [&bridge, &login, &action] { return bridge->notifyItemAutofilled(login.shareId, login.itemId, action.associatedUrl); },
        clock);
  } catch (...) {
    // The host not hearing of the autofill (no service, no time) does not keep the password back.
  }
  co_await perform(context, CredentialProviderRequest::autoFill(
                                std::make_shared<AS::ASPasswordCredential>(login.emailOrUsername, credentials.password)));
}

asio::awaitable<void> HandleAutoFillAction::authenticatePasskey(
    AutoFillAction::AuthenticatePasskey action, std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) {
  auto bridge = bridge_;
  auto resolvePasskeyChallenge = resolve_passkey_challenge_;
  const std::string& keyId = action.passkey.keyId;
  Core::BridgedCredentials credentials = co_await bridge->requestCredentials(action.login.id);
  const Core::BridgedCredentials::Passkey* chosen = nullptr;
  for (const auto& stored : credentials.passkeys) {
    // The key identifier alone decides. Stored names are not compared and the stored user handle
    // is never decoded on this path.
    if (stored.keyId == keyId) {
      chosen = &stored;
      break;
    }
  }
  // These errors carry the key identifier, where HandleCredentialRequest reports the combined one.
  if (!chosen) throw AutoFillError::passkeyNotFound(keyId);
  auto content = base64_decode(chosen->content);
  if (!content) throw AutoFillError::passkeyNotFound(keyId);
  auto credentialId = base64_decode(chosen->credentialId);
  if (!credentialId) throw AutoFillError::passkeyNotFound(keyId);

  const auto& parameters = action.parameters;
  passkey::AuthenticateWithPasskeyIosRequest assertion;
  assertion.service_identifier = parameters.relyingPartyIdentifier;
  assertion.passkey = std::move(*content);
  assertion.client_data_hash = parameters.clientDataHash;
  // Otherwise prf keeps its default and the assertion goes ahead without it.
  if (AS::isMacOS15OrLater() && parameters.extensionInput && parameters.extensionInput->prf) {
    assertion.prf = assertionPrfValues(*credentialId, *parameters.extensionInput->prf);
  }
  auto response = resolvePasskeyChallenge->execute(std::move(assertion));
  Bytes userHandle = response.user_handle;
  std::string relyingParty = response.relying_party;
  co_await perform(context, CredentialProviderRequest::autoFill(
                                assertionCredential(response, std::move(userHandle), std::move(relyingParty))));
}

asio::awaitable<void> HandleAutoFillAction::registerPasskey(
    AutoFillAction::RegisterPasskey action, std::shared_ptr<AS::ASCredentialProviderExtensionContext> context) {
  auto bridge = bridge_;
  std::optional<CreatePasskeyResponse> created;
  try {
    // Runs before anything is sent to the host, so a failed creation leaves no notification
    // behind.
    created = create_passkey_->execute(*action.request);
  } catch (...) {
    cancel(*context, AS::ASExtensionError::Code::failed);
    co_return;
  }
  const CreatePasskeyResponse& r = *created;
  // The fields are positional and must follow the order of Core::Passkey. Bytes become base64
  // text, so a userId of FB FF is sent as "+/8=", and a missing rpId or userHandle becomes an
  // empty text.
  Core::Passkey passkey{r.keyId,
                        base64_encode(r.passkey),
                        r.domain,
                        r.rpId.value_or(""),
                        r.rpName,
                        r.userName,
                        r.userDisplayName,
                        base64_encode(r.userId),
                        base64_encode(r.credentialId),
                        r.userHandle ? base64_encode(*r.userHandle) : std::string()};
  bool handled = false;
  try {
    // The host must accept the passkey before the system gets the credential; in the reverse order
    // a site could register a key that nobody kept. An exception counts as a refusal.
    handled = co_await bridge->notifyPasskeyCreated(action.login.shareId, action.login.itemId, std::move(passkey));
  } catch (...) {
    handled = false;
  }
  if (!handled) {
    cancel(*context, AS::ASExtensionError::Code::failed);
    co_return;
  }
  auto credential = makeRegistrationCredential(r);
  try {
    // Suspends until the handler runs. Its bool is ignored, so a false, such as RequestEndingGuard
    // gives for a dropped completion, ends the wait as well.
    co_await dispatch::withContinuation<void>([&](dispatch::Continuation<void> c) {
      context->completeRegistrationRequestWithSelectedPasskeyCredential(credential, [c](bool) mutable { c.resume(); });
    });
  } catch (const dispatch::ContinuationDropped&) {
    // The system took the credential and dropped its handler: nothing is left to wait for.
  }
}

}  // namespace AutoFillEngine
