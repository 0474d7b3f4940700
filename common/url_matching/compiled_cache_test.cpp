#include "common/url_matching/compiled_cache.h"

#include <re2/re2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/url_matching/url_matcher.h"

namespace url_matching {
namespace {

TEST(CompiledCache, KeyedByTextAndKind) {
  CompiledCache cache;
  const auto user = cache.get("Example", ExpressionKind::user);
  EXPECT_EQ(cache.get("Example", ExpressionKind::user), user);  // the same object, not compiled again
  const auto wildcard = cache.get("Example", ExpressionKind::wildcard);
  EXPECT_NE(wildcard, user);
  EXPECT_TRUE(RE2::PartialMatch("EXAMPLE", *user));       // case-insensitive
  EXPECT_FALSE(RE2::PartialMatch("EXAMPLE", *wildcard));  // RE2's defaults
  EXPECT_NE(cache.get("example", ExpressionKind::user), user);  // exact text
  EXPECT_EQ(cache.entries(), 3u);

  // An expression that does not compile is kept with its error.
  const auto broken = cache.get("(", ExpressionKind::user);
  EXPECT_FALSE(broken->ok());
  EXPECT_EQ(broken->error(), "missing ): (");
  EXPECT_EQ(cache.get("(", ExpressionKind::user), broken);
}

TEST(CompiledCache, LeastRecentlyUsedGoesFirst) {
  CompiledCache by_count(3);
  const auto a = by_count.get("a", ExpressionKind::user);
  by_count.get("b", ExpressionKind::user);
  by_count.get("c", ExpressionKind::user);
  by_count.get("a", ExpressionKind::user);  // a is now the most recent
  by_count.get("d", ExpressionKind::user);  // b goes
  EXPECT_EQ(by_count.entries(), 3u);
  EXPECT_EQ(by_count.get("a", ExpressionKind::user), a);
  const auto b = by_count.get("b", ExpressionKind::user);  // compiled again; c goes
  EXPECT_TRUE(b->ok());
  EXPECT_EQ(by_count.entries(), 3u);

  // By bytes: room for about two small entries.
  const auto one = compile_expression("x", ExpressionKind::user);
  CompiledCache by_bytes(100, 2 * CompiledCache::charge(*one, "x") + 10);
  by_bytes.get("x", ExpressionKind::user);
  by_bytes.get("y", ExpressionKind::user);
  EXPECT_EQ(by_bytes.entries(), 2u);
  by_bytes.get("z", ExpressionKind::user);
  EXPECT_EQ(by_bytes.entries(), 2u);
  EXPECT_LE(by_bytes.bytes(), 2 * CompiledCache::charge(*one, "x") + 10);

  // An entry larger than the whole cache is handed out but not kept.
  CompiledCache tiny(100, 10);
  EXPECT_TRUE(tiny.get("x", ExpressionKind::user)->ok());
  EXPECT_EQ(tiny.entries(), 0u);
}

TEST(CompiledCache, ProcessCacheStaysWithinItsLimits) {
  CompiledCache& cache = compiled_cache();
  cache.clear();
  for (int i = 0; i < 5000; ++i) cache.get("item" + std::to_string(i), ExpressionKind::user);
  EXPECT_EQ(cache.entries(), CompiledCache::kMaxEntries);
  EXPECT_LE(cache.bytes(), CompiledCache::kMaxBytes);
  cache.clear();
}

// Several threads matching with overlapping expressions and patterns get the answers of a
// single thread, while the cache fills and evicts under them.
TEST(CompiledCache, SharedByThreads) {
  using Mode = AutofillUrlMode;
  std::vector<UrlMatchingCandidate> candidates;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i % 50);
    candidates.push_back({"r" + std::to_string(i), "s", {{"^https://a" + n + "\\.example\\.com/", Mode::regularExpression}}});
    candidates.push_back({"p" + std::to_string(i), "s", {{"a" + n + "*.example.com/**", Mode::pattern}}});
  }
  const std::string page = "https://a17.example.com/login";
  compiled_cache().clear();
  const auto expected = match_urls(page, candidates);
  // Four candidates each for the expression of a17 and the patterns a1* and a17*.
  ASSERT_EQ(expected.size(), 12u);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        if (t == 0 && round % 5 == 0) compiled_cache().clear();
        if (match_urls(page, candidates) != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace url_matching
