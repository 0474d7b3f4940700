/*
 * Pins the debug text of plain kinds, numbered statuses and validation errors, which other
 * messages embed word for word.
 */
#include "common/passkey/webauthn/client_error.h"

#include <gtest/gtest.h>

namespace passkey {
namespace {

TEST(ClientError, DebugForms) {
  struct Case {
    ClientError error;
    const char* expected;
  };
  // Status 46 turns into a named kind while 38 keeps its number. Quotes and the line break in a
  // context come out escaped, so the text stays on one line.
  const Case kCases[] = {
      {client_error(ClientError::Kind::OriginRpMissmatch), "OriginRpMissmatch"},
      {ClientError::from_status(kStatusUnsupportedAlgorithm), "AuthenticatorError(38)"},
      {ClientError::from_status(kStatusNoCredentials), "CredentialNotFound"},
      {ClientError::validation("PRF eval.first does not have the expected raw HMAC-secret salt length"),
       "ValidationError { context: \"PRF eval.first does not have the expected raw HMAC-secret salt length\" }"},
      {ClientError::validation("a \"b\"\n"), "ValidationError { context: \"a \\\"b\\\"\\n\" }"},
      {client_error(ClientError::Kind::FetcherError), "FetcherError"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.error.debug(), c.expected);
}

}  // namespace
}  // namespace passkey
