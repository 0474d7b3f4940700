/*
 * Tests the three matching operations through the offered object. One test covers results and the
 * matcher's own errors, the other the arguments refused before matching, with the exact messages a
 * caller receives.
 */
#include "mobile/url_matching/url_matching.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

using url_matching::AutofillUrlMode;

TEST(UrlMatcher, Operations) {
  const UrlMatcher matcher;
  const std::vector<url_matching::UrlMatchingCandidate> candidates = {
      {"i1", "s1", {{"https://example.com", AutofillUrlMode::default_}}},
      {"i2", "s1", {{"https://a.example.com", AutofillUrlMode::default_}}},
  };
  auto results = matcher.match_urls("https://a.example.com", candidates);
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), 2u);
  // The candidate with the same host comes first although it was given second.
  EXPECT_EQ((*results)[0].itemId, "i2");
  // With example.com as a private domain, its subdomains no longer count as one site, so one of
  // the two candidates drops out.
  auto with_private = matcher.match_urls("https://a.example.com", candidates, std::vector<std::string>{"example.com"});
  ASSERT_TRUE(with_private.has_value());
  EXPECT_EQ(with_private->size(), 1u);

  EXPECT_EQ(matcher.url_matches_pattern("*.example.com", "https://www.example.com"), true);
  EXPECT_EQ(base::message_of(matcher.url_matches_pattern("x", "about:blank").error()), "InvalidUrl");
  // The unclosed group makes the regex itself invalid; the message quotes the parser's text.
  EXPECT_EQ(base::message_of(matcher.url_matches_regex("(", "https://example.com").error()),
            "InvalidRegex(\"missing ): (\")");
}

TEST(UrlMatcher, UnreadableArguments) {
  const UrlMatcher matcher;
  // The bad mode sits in the second candidate, so the check has to go past a good first one.
  const std::vector<url_matching::UrlMatchingCandidate> bad_mode = {
      {"i1", "s1", {{"https://example.com", AutofillUrlMode::default_}}},
      {"i2", "s1", {{"https://example.com", static_cast<AutofillUrlMode>(8)}}},
  };
  EXPECT_EQ(matcher.match_urls("https://example.com", bad_mode).error().message,
            "argument candidates: Invalid AutofillUrlMode enum value: 8");
  const std::vector<url_matching::UrlMatchingCandidate> zero = {{"i", "s", {{"x", static_cast<AutofillUrlMode>(0)}}}};
  EXPECT_EQ(matcher.match_urls("https://example.com", zero).error().message,
            "argument candidates: Invalid AutofillUrlMode enum value: 0");
  // The byte 0xFF cannot occur anywhere in UTF-8.
  EXPECT_EQ(matcher.match_urls("https://ex\xFF.com", {}).error().message, "argument url: not valid UTF-8");
  EXPECT_EQ(base::message_of(matcher.url_matches_regex("\xFF", "https://example.com").error()),
            "argument regex: not valid UTF-8");
}

}  // namespace
}  // namespace mobile
