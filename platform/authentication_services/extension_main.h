#pragma once

// The entry of an AutoFill extension process: what the system's extension loader does before it
// hands a request to the principal class. An extension's main() is `return extensionMain(argc,
// argv, factory);`:
//
//   1. take the main bundle, set close-on-exec on the system channel's descriptor and make the
//      file-backed user defaults of the bundle's identifier the standard ones;
//   2. read the request from the system channel (docs/autofill-system.md);
//   3. make the principal over the channel-backed extension context;
//   4. for every entry but provideCredentialWithoutUserInteractionForRequest:, load its view and
//      put it in a window (unless --no-window), shown headless or in the terminal;
//   5. call the entry, then run the main actor until the channel ends: exit 0.
//
// Options: --system-channel FD (3), --ui headless|terminal (headless: each new state of the
// window as a text dump on stderr, or into --ui-dump FILE), --ui-actions FILE (a UI-layer action
// script, each action first waiting for its target; a failing line stops the process with the
// layer's message and status 2), --no-window. A request that does not decode: one line on
// stderr, status 1; a wrong command line: status 2.

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

#include "platform/appkit/geometry.h"
#include "platform/authentication_services/credential_provider_view_controller.h"
#include "platform/authentication_services/extension_context.h"

namespace authentication_services {

// Makes the principal over the request's context; its tasks run on `mainActor`.
using PrincipalFactory = std::function<std::shared_ptr<ASCredentialProviderViewController>(
    std::shared_ptr<ASCredentialProviderExtensionContext> context, asio::any_io_executor mainActor)>;

// The size of the window an interactive entry's view is shown in.
inline constexpr appkit::NSSize kExtensionWindowSize{770, 500};

// Serves one request as above and ends the process with its status (it does not return).
[[noreturn]] void extensionMain(int argc, char** argv, const PrincipalFactory& makePrincipal);

}  // namespace authentication_services
