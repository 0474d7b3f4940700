/*
 * Maps a peer role to its identifier and builds the requirement text from it, returning that text
 * only after a trial compile has succeeded.
 */
#include "KeltoXPCService/peer_role.h"

#include <cstdio>
#include <cstdlib>

#include "Core/service_identity.h"
#include "platform/security/code.h"

namespace kelto_service {

std::string_view rawValue(PeerRole role) {
  return role == PeerRole::host ? Core::kBaseIdentifier : Core::kAutoFillExtensionIdentifier;
}

std::string requirementText(PeerRole role) {
  auto text = Core::keltoCodeSigningRequirement(rawValue(role), /*applicationIdentifier=*/true);
  security::SecRequirementRef compiled;
  if (security::SecRequirementCreateWithString(text, security::kSecCSDefaultFlags, &compiled) != security::errSecSuccess) {
    // rawValue gives a string_view, which need not end in a zero byte, so its size is passed as
    // the precision.
    std::fprintf(stderr, "KeltoXPCService: the build's requirement text for %.*s does not compile\n",
                 static_cast<int>(rawValue(role).size()), rawValue(role).data());
    std::abort();
  }
  return text;
}

}  // namespace kelto_service
