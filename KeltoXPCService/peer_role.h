#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kelto_service {

// The two kinds of trusted peer, in the order admission tries them. The raw value is the
// peer's code-signing identifier.
enum class PeerRole { host, autofillExtension };

inline constexpr std::array<PeerRole, 2> kPeerRolesInOrder = {PeerRole::host, PeerRole::autofillExtension};

std::string_view rawValue(PeerRole role);

// The role's requirement text, compiled once as a check on every use; a text the requirement
// compiler refuses is a fault of the build and stops the process.
std::string requirementText(PeerRole role);

}  // namespace kelto_service
