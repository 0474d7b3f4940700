/*
 * Tests the table behind twofa_domains() for order and permitted characters, and
 * twofa_domain_eligible() for which bare hosts and URLs match it. Both tests stop early when the
 * table is empty, so an absent list shows up as a skip and not as a failure.
 */
#include "common/twofa/twofa_domains.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace twofa {
namespace {

// A macro because GTEST_SKIP() returns from the function it is expanded in, which has to be the
// test body itself.
#define SKIP_WITHOUT_LIST()                                             \
  if (twofa_domains().empty()) GTEST_SKIP() << missing_list_message()

TEST(TwofaDomains, TableShape) {
  SKIP_WITHOUT_LIST();
  const auto table = twofa_domains();
  // The predicate matches neighbours that are equal or descending, so finding no such pair proves
  // strict order and rules out duplicates.
  EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), std::greater_equal<>()) == table.end())
      << "entries are distinct and ascending";
  for (std::string_view d : table) {
    EXPECT_TRUE(d.size() >= 5 && d.size() <= 34) << d;
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; })) << d;
    EXPECT_NE(d.find('.'), std::string_view::npos) << d;
  }
}

TEST(TwofaDomains, Eligibility) {
  SKIP_WITHOUT_LIST();
  struct Case {
    std::string_view text;
    bool eligible;
  };
  const Case kCases[] = {
      {"github.com", true},                         // as listed
      {"www.github.com", true},                     // through the root domain
      {"https://login.github.com/session?x=1", true},
      {"GitHub.COM", true},
      {"HTTPS://GITHUB.COM/", true},
      {"accounts.firefox.com", true},               // listed below its root domain: exact text only
      {"https://accounts.firefox.com/", false},     // reduced to firefox.com, which is not listed
      {"not-a-listed-site.example", false},
      {"", false},
      {"com", false},
      {"co.uk", false},
      {"mailto:someone", false},
      {"http://127.0.0.1/", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(twofa_domain_eligible(c.text), c.eligible) << c.text;
}

}  // namespace
}  // namespace twofa
