#pragma once

// How the engine ends a request on the system's extension context.

#include <asio/awaitable.hpp>

#include <memory>

#include "AutoFillEngine/modes.h"
#include "platform/authentication_services/extension_context.h"

namespace AutoFillEngine {

// Cancels the request with an NSError of ASExtensionErrorDomain and `reason`'s code, without
// user information.
void cancel(AS::ASCredentialProviderExtensionContext& context, AS::ASExtensionError::Code reason);

// Completes the request with `request`'s credential: a password at once, without a completion
// handler; a passkey assertion, or a one-time code on macOS 15 or later, once the system has
// called the completion handler (its Boolean is not looked at). A registration credential, a
// one-time code before macOS 15 and a text insertion leave the request untouched. Never throws.
asio::awaitable<void> perform(std::shared_ptr<AS::ASCredentialProviderExtensionContext> context,
                              CredentialProviderRequest request);

}  // namespace AutoFillEngine
