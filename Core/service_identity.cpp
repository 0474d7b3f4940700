/*
 * Builds a code-signing requirement as one text whose clauses are joined by "and", so a peer has
 * to satisfy each of them.
 */
#include "Core/service_identity.h"

namespace Core {

std::string keltoCodeSigningRequirement(std::string_view identifier, bool applicationIdentifier) {
  std::string team(kDeveloperTeamIdentifier);
  std::string text =
      "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
      "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"" + team + "\"";
  text += " and identifier \"" + std::string(identifier) + "\"";
  // With team T and identifier a.b, the entitlement has to equal "T.a.b".
  if (applicationIdentifier) {
    text += " and entitlement[\"com.apple.application-identifier\"] = \"" + team + "." + std::string(identifier) + "\"";
  }
  return text;
}

}  // namespace Core
