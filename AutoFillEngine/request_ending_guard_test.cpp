/*
 * Drives a RequestEndingGuard over a recording context through pairs and triples of endings. Small
 * factories return each ending as a function of the guard and a list of answers, so a table can
 * combine them freely. Every case checks four things together: what reached the context, what the
 * handlers heard, what was logged and that the password stayed out of the log.
 */
#include "AutoFillEngine/request_ending_guard.h"

#include <gtest/gtest.h>

#include "platform/authentication_services/recording_extension_context.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {
namespace {

using AS::Bytes;
using AS::testing::HandlerMode;
using AS::testing::RecordingExtensionContext;

// One ending through the guard; `answers` hears what its handler (if any) was told.
using Ending = std::function<void(RequestEndingGuard&, std::vector<std::string>& answers)>;

// Passes an empty handler, so nothing is added to the answers whether the password is forwarded or
// dropped.
Ending password() {
  return [](RequestEndingGuard& g, std::vector<std::string>&) {
    g.completeRequestWithSelectedCredential(std::make_shared<AS::ASPasswordCredential>("ada", "secret-password"), {});
  };
}
// The handler writes its own kind with the value it got, which lets a case tell whose handler was
// called and with what.
Ending assertion() {
  return [](RequestEndingGuard& g, std::vector<std::string>& answers) {
    g.completeAssertionRequestWithSelectedPasskeyCredential(
        std::make_shared<AS::ASPasskeyAssertionCredential>(Bytes{1}, "rp", Bytes{2}, Bytes{3}, Bytes{4}, Bytes{5}),
        [&answers](bool b) { answers.push_back(b ? "assertion true" : "assertion false"); });
  };
}
Ending registration() {
  return [](RequestEndingGuard& g, std::vector<std::string>& answers) {
    g.completeRegistrationRequestWithSelectedPasskeyCredential(
        std::make_shared<AS::ASPasskeyRegistrationCredential>("rp", Bytes{1}, Bytes{2}, Bytes{3}),
        [&answers](bool b) { answers.push_back(b ? "registration true" : "registration false"); });
  };
}
Ending code() {
  return [](RequestEndingGuard& g, std::vector<std::string>& answers) {
    g.completeOneTimeCodeRequestWithSelectedCredential(
        std::make_shared<AS::ASOneTimeCodeCredential>("123456"),
        [&answers](bool b) { answers.push_back(b ? "code true" : "code false"); });
  };
}
Ending cancelled(AS::ASExtensionError::Code c) {
  return [c](RequestEndingGuard& g, std::vector<std::string>&) { g.cancelRequestWithError(AS::ASExtensionError::error(c)); };
}

TEST(RequestEndingGuard, PassesTheFirstEndingAndDropsEveryLaterOneWithALine) {
  using Code = AS::ASExtensionError::Code;
  // One pair of endings and everything it should leave behind; the line is compared whole, so both
  // its wording and the order of the two endings count.
  struct Case {
    const char* name;
    Ending first, second;
    std::string outcome;
    std::vector<std::string> answers;  // the handlers' answers: the system's, then the guard's false
    std::string line;
  };
  // The log line names the dropped ending first and the kept one second. As the expected texts
  // show, userCanceled reads as 1, failed as 0 and userInteractionRequired as 100.
  const Case kCases[] = {
      {"cancel, then a password", cancelled(Code::userCanceled), password(), "cancelled ASExtensionErrorDomain 1", {},
       "Dropped a second ending of the request (completion password): it had ended with cancellation "
       "ASExtensionErrorDomain 1"},
      {"cancel, then an assertion whose handler hears false at once", cancelled(Code::userCanceled), assertion(),
       "cancelled ASExtensionErrorDomain 1", {"assertion false"},
       "Dropped a second ending of the request (completion passkeyAssertion): it had ended with cancellation "
       "ASExtensionErrorDomain 1"},
      {"a code, then a registration", code(), registration(), "completed oneTimeCode", {"code true", "registration false"},
       "Dropped a second ending of the request (completion passkeyRegistration): it had ended with completion oneTimeCode"},
      {"a password, then a cancel", password(), cancelled(Code::failed), "completed password", {},
       "Dropped a second ending of the request (cancellation ASExtensionErrorDomain 0): it had ended with completion "
       "password"},
      {"two cancels", cancelled(Code::userInteractionRequired), cancelled(Code::userCanceled),
       "cancelled ASExtensionErrorDomain 100", {},
       "Dropped a second ending of the request (cancellation ASExtensionErrorDomain 1): it had ended with cancellation "
       "ASExtensionErrorDomain 100"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh capture in each pass keeps the count of exactly one line from including earlier
    // cases.
    oslog::ScopedCapture capture;
    // The context answers handlers at once with true, so a "true" among the answers comes from the
    // context and a "false" from the guard.
    auto recording = std::make_shared<RecordingExtensionContext>(HandlerMode::immediately, true);
    RequestEndingGuard guard(recording);
    std::vector<std::string> answers;
    c.first(guard, answers);
    // The first ending is the normal course and must log nothing; only the second may add a line.
    EXPECT_TRUE(capture.sink().entries().empty());
    c.second(guard, answers);
    // The recording context fails the test on a second ending: it saw one.
    EXPECT_EQ(recording->outcome(), c.outcome);
    EXPECT_EQ(answers, c.answers);
    ASSERT_EQ(capture.sink().entries().size(), 1u);
    EXPECT_EQ(capture.sink().entries()[0].level, oslog::Level::Error);
    EXPECT_EQ(capture.sink().entries()[0].message, c.line);
    // Matters where the password credential takes part, as the kept or as the dropped ending: only
    // its kind may be logged.
    EXPECT_EQ(capture.sink().entries()[0].message.find("secret-password"), std::string::npos);
  }
}

TEST(RequestEndingGuard, AThirdEndingIsDroppedLikeTheSecond) {
  oslog::ScopedCapture capture;
  auto recording = std::make_shared<RecordingExtensionContext>();
  RequestEndingGuard guard(recording);
  // Before any ending the result is nullopt, not an empty text.
  EXPECT_EQ(guard.ending(), std::nullopt);
  guard.cancelRequestWithError(AS::ASExtensionError::error(AS::ASExtensionError::Code::userCanceled));
  guard.cancelRequestWithError(AS::ASExtensionError::error(AS::ASExtensionError::Code::userCanceled));
  guard.completeRequestWithSelectedCredential(std::make_shared<AS::ASPasswordCredential>("a", "b"), {});
  // Still the first text: neither the equal cancellation nor the password completion replaced it.
  EXPECT_EQ(guard.ending(), "cancellation ASExtensionErrorDomain 1");
  // Three endings with one passed on leave two lines, so each dropped one is logged, even when it
  // equals the first.
  EXPECT_EQ(capture.sink().entries().size(), 2u);
}

}  // namespace
}  // namespace AutoFillEngine
