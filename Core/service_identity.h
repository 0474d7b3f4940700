#pragma once

// How the executables find and trust each other: the service name and the code-signing
// requirement text. The base identifier and the team identifier are build settings
// (KELTO_BASE_IDENTIFIER, KELTO_TEAM_IDENTIFIER).

#include <string>
#include <string_view>

#include "Core/build_settings.h"

namespace Core {

// The host application's bundle and code-signing identifier.
inline constexpr std::string_view kBaseIdentifier = KELTO_BASE_IDENTIFIER;
// The relay service's name and its code-signing identifier.
inline constexpr std::string_view kXPCServiceName = KELTO_BASE_IDENTIFIER ".xpcservice";
// The AutoFill extension's code-signing identifier.
inline constexpr std::string_view kAutoFillExtensionIdentifier = KELTO_BASE_IDENTIFIER ".autofill";
inline constexpr std::string_view kDeveloperTeamIdentifier = KELTO_TEAM_IDENTIFIER;
// The label of the relay service's state queue.
inline constexpr std::string_view kServiceStateQueueLabel = KELTO_BASE_IDENTIFIER ".xpcservice.state";

// The requirement text a peer must satisfy: the distribution chain, the team, the identifier
// and, with `applicationIdentifier`, the application-identifier entitlement "<team>.<identifier>".
// The identifier is inserted as it is; the requirement compiler refuses one it could not read
// back (with a double quote, for example).
std::string keltoCodeSigningRequirement(std::string_view identifier, bool applicationIdentifier);

}  // namespace Core
