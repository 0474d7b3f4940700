/*
 * Checks the derived service names and the exact requirement texts, then passes the texts to the
 * platform's requirement compiler, since a text can match letter for letter and still not be valid
 * requirement language.
 */
#include "Core/service_identity.h"

#include <gtest/gtest.h>

#include "platform/security/code.h"

namespace Core {
namespace {

TEST(ServiceIdentity, NamesFollowTheBaseIdentifier) {
  EXPECT_EQ(kXPCServiceName, std::string(kBaseIdentifier) + ".xpcservice");
  EXPECT_EQ(kAutoFillExtensionIdentifier, std::string(kBaseIdentifier) + ".autofill");
  EXPECT_EQ(kServiceStateQueueLabel, std::string(kBaseIdentifier) + ".xpcservice.state");
}

TEST(KeltoCodeSigningRequirement, TextsAreExactAndCompile) {
  const std::string team(kDeveloperTeamIdentifier);
  // Spelled out again rather than taken from the builder, so a changed clause there makes the
  // comparison fail.
  const std::string prefix =
      "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
      "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"" + team + "\"";
  auto service = keltoCodeSigningRequirement(kXPCServiceName, false);
  EXPECT_EQ(service, prefix + " and identifier \"" + std::string(kXPCServiceName) + "\"");
  EXPECT_EQ(service.find("entitlement"), std::string::npos);
  auto host = keltoCodeSigningRequirement(kBaseIdentifier, true);
  EXPECT_EQ(host, prefix + " and identifier \"" + std::string(kBaseIdentifier) +
                      "\" and entitlement[\"com.apple.application-identifier\"] = \"" + team + "." +
                      std::string(kBaseIdentifier) + "\"");
  // Covers both forms: the service text has no entitlement clause, the host and extension texts
  // do.
  for (const auto& text : {service, host, keltoCodeSigningRequirement(kAutoFillExtensionIdentifier, true)}) {
    security::SecRequirementRef compiled;
    EXPECT_EQ(security::SecRequirementCreateWithString(text, 0, &compiled), security::errSecSuccess) << text;
  }
  // The identifier goes in as it is; the compiler refuses a text it cannot read back.
  security::SecRequirementRef refused;
  // The quote inside a"b ends the identifier string early and leaves b" behind as stray text,
  // which the compiler reports as an invalid requirement.
  EXPECT_EQ(security::SecRequirementCreateWithString(keltoCodeSigningRequirement("a\"b", true), 0, &refused),
            security::errSecCSReqInvalid);
}

}  // namespace
}  // namespace Core
