/*
 * Tests the checker on a listed site, an unlisted name and broken text.
 */
#include "mobile/twofa/twofa.h"

#include <gtest/gtest.h>

#include "common/twofa/twofa_domains.h"

namespace mobile {
namespace {

TEST(TwofaDomainChecker, AnswersAndRefusesUnreadableText) {
  const TwofaDomainChecker checker;
  if (twofa::twofa_domains().empty()) GTEST_SKIP() << twofa::missing_list_message();
  EXPECT_EQ(checker.twofa_domain_eligible("https://www.github.com/login"), true);
  EXPECT_EQ(checker.twofa_domain_eligible("com"), false);
  // 0xC3 opens a two-byte UTF-8 sequence, and "h" cannot continue it.
  EXPECT_EQ(checker.twofa_domain_eligible("git\xC3hub.com").error().message, "argument domain: not valid UTF-8");
}

}  // namespace
}  // namespace mobile
