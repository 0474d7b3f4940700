/*
 * Checks the engine's errors at three stages: the text each one carries, the exception type that
 * throwCoreError raises from a core-library result, and the NSError that bridgedNSError derives
 * from a caught exception. The first two tests are tables, so covering another error means adding
 * a row. The expected codes are positions in the enum declarations, so reordering or inserting a
 * case in the header changes codes here even when no text changes.
 */
#include "AutoFillEngine/errors.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/with_timeout.h"
#include "platform/authentication_services/extension_context.h"

namespace AutoFillEngine {
namespace {

// Runs one error from each factory through description(), what() and errorDescription(). The
// payloads are short and distinct, so that a swapped argument shows up in the text: "c", "r" and
// "u" must land in that order.
TEST(AutoFillError, DescriptionsAreTheFixedTextsWithTheirPayloads) {
  struct Case {
    AutoFillError error;
    const char* description;
  };
  const Case kCases[] = {
      {AutoFillError::itemNotFound("s::i"), "Item not found for combined ID s::i"},
      {AutoFillError::notLoginItem("s::i"), "Not login item for combined ID s::i"},
      {AutoFillError::loginHasNoTotp("s::i"), "Login item has no TOTP URI for combined ID s::i"},
      {AutoFillError::noMatchedPasskey("c", "r", "u"), "No passkey combined ID c, relying party ID r, username u"},
      // Nothing is trimmed: the separators and the trailing blank stay.
      {AutoFillError::noMatchedPasskey("", "", ""), "No passkey combined ID , relying party ID , username "},
      {AutoFillError::notUTF8String("requestLoginItems()"), "Not UTF8 string (requestLoginItems())"},
      {AutoFillError::unknownCombinedId(" a "), "Unknown combined ID  a "},
      {AutoFillError::credentialsNotFound("s", "i"), "Credentials not found shareID s, itemID i"},
      {AutoFillError::failedToParseBase64ImageUrl("s", "i"), "Failed to parse Base 64 image URL for shareID s, itemID i"},
      {AutoFillError::passkeyNotFound("k"), "Passkey not found k"},
      {AutoFillError::delegateNotSet(), "Delegate not set"},
      {AutoFillError::canNotCompletePasskeyRegistration(), "Can not complete passkey registration"},
      {AutoFillError::unknownCredentialRequest(), "Unknown credential request"},
      {AutoFillError::xpcProtocolCastFailed(), "XPC protocol cast failed"},
      {AutoFillError::passkeysDisabled(), "Passkeys disabled by organization policy"},
      {AutoFillError::hostLocked(), "Host app locked"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.error.description(), c.description);
    // what() returns a C string, so this needs a comparison of characters; EXPECT_EQ would compare
    // the two pointers.
    EXPECT_STREQ(c.error.what(), c.description);
    // Every case shows its description, except passkeysDisabled (its bundle text).
    if (c.error.kind() == AutoFillError::Case::passkeysDisabled) {
      EXPECT_EQ(c.error.errorDescription(), "Your organization does not allow saving passkeys.");
    } else {
      // errorDescription() returns an optional, so an empty result fails here too, not just a
      // different text.
      EXPECT_EQ(c.error.errorDescription(), c.description);
    }
  }
  // Equality looks at the case and its payload, so two separately built errors without payload are
  // equal, while the same case with "a" and "b" is not.
  EXPECT_EQ(AutoFillError::hostLocked(), AutoFillError::hostLocked());
  EXPECT_FALSE(AutoFillError::itemNotFound("a") == AutoFillError::itemNotFound("b"));
}

// Takes the error by its concrete type, so the exception_ptr keeps that type and bridgedNSError
// can tell the kinds apart. It also lets one table column hold unrelated error classes.
std::exception_ptr thrown(auto error) { return std::make_exception_ptr(std::move(error)); }

TEST(BridgedNSError, EachErrorKindKeepsItsDomainCodeAndText) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string domain;
    std::int64_t code;
    std::string description;
  };
  // The start of the text expected for an error that brings no description of its own. Each such
  // row adds its domain and code, as in "(Core.AsyncError error 0.)".
  const std::string kDefault = "The operation couldn\u2019t be completed. ";
  const Case kCases[] = {
      {"delegateNotSet", thrown(AutoFillError::delegateNotSet()), "AutoFillEngine.AutoFillError", 9, "Delegate not set"},
      {"itemNotFound", thrown(AutoFillError::itemNotFound("x")), "AutoFillEngine.AutoFillError", 0,
       "Item not found for combined ID x"},
      {"passkeysDisabled", thrown(AutoFillError::passkeysDisabled()), "AutoFillEngine.AutoFillError", 13,
       "Your organization does not allow saving passkeys."},
      {"an NSError is itself",
       thrown(authentication_services::ASExtensionError::error(
           authentication_services::ASExtensionError::Code::credentialIdentityNotFound)),
       "ASExtensionErrorDomain", 101, kDefault + "(ASExtensionErrorDomain error 101.)"},
      {"alias prefix", thrown(AliasPrefixError(AliasPrefixError::Case::prefixToLong)), "AutoFillEngine.AliasPrefixError",
       5, kDefault + "(AutoFillEngine.AliasPrefixError error 5.)"},
      {"passkey", thrown(CoreError<passkey::PasskeyError>(passkey::PasskeyError::generation_error("x"), "GenerationError(\"x\")")),
       "passkey.PasskeyError", 2, "GenerationError(\"x\")"},
      {"decoding", thrown(CoreError<Core::DecodingError>(Core::DecodingError{"keyNotFound", "[0]", "no key"}, "m")),
       "Core.DecodingError", 2, "m"},
      {"timeout", thrown(Core::AsyncError(Core::AsyncError::timedOut)), "Core.AsyncError", 0,
       kDefault + "(Core.AsyncError error 0.)"},
      {"other", thrown(std::runtime_error("boom")), "AutoFillEngine.UnknownError", 0, "boom"},
  };
  // The row's name is streamed into each check, since a failed domain or code alone would not tell
  // which error was being bridged.
  for (const auto& c : kCases) {
    auto error = bridgedNSError(c.error);
    EXPECT_EQ(error.domain(), c.domain) << c.name;
    EXPECT_EQ(error.code(), c.code) << c.name;
    EXPECT_EQ(error.localizedDescription(), c.description) << c.name;
  }
}

TEST(CoreErrors, TravelInTheirFamilysMessageForm) {
  try {
    throwCoreError(base::ApiError<passkey::PasskeyError>(passkey::PasskeyError::resolve_challenge_error("Error authenticating: \"q\"")));
    // Reached only if nothing was thrown. An exception of another type passes the catch clause
    // below, and GoogleTest then reports it as a failure.
    FAIL();
  } catch (const CoreError<passkey::PasskeyError>& e) {
    // The message form wraps the payload in quotes and escapes the quotes inside it, so "q"
    // arrives as \"q\" after the case's name.
    EXPECT_STREQ(e.what(), "ResolveChallengeError(\"Error authenticating: \\\"q\\\"\")");
    EXPECT_EQ(e.error().kind, passkey::PasskeyError::Kind::ResolveChallengeError);
  }
  try {
    // An ApiError can hold an internal error in place of the family's own. It must surface as
    // CoreError<base::InternalError>, so a handler for CoreError<totp::TotpError> alone would miss
    // it, and its text comes through unquoted.
    throwCoreError(base::ApiError<totp::TotpError>(base::InternalError{"argument uri: not UTF-8"}));
    FAIL();
  } catch (const CoreError<base::InternalError>& e) {
    EXPECT_STREQ(e.what(), "argument uri: not UTF-8");
  }
}

TEST(AliasPrefixError, SevenHashableCasesInOrder) {
  // The set drops equal elements, so a size of 7 shows that the listed cases are all distinct
  // under the hash and operator== together.
  std::unordered_set<AliasPrefixError> seen(AliasPrefixError::allCases.begin(), AliasPrefixError::allCases.end());
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(static_cast<int>(AliasPrefixError::allCases[0]), static_cast<int>(AliasPrefixError::Case::emptyPrefix));
  EXPECT_STREQ(AliasPrefixError(AliasPrefixError::Case::dotAtTheEnd).what(), "dotAtTheEnd");
}

}  // namespace
}  // namespace AutoFillEngine
