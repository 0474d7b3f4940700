/*
 * Runs related-origins look-ups through the manager, with a fake host fetcher whose mode decides
 * how a fetch ends. Tests that register a fake judge it by the outcome of lookup: example.com when
 * the answer lists shop.example.org, OriginRpMissmatch when it lists only another site,
 * FetcherError when no answer comes. Standard output is captured where the diagnostic line matters
 * or would clutter the run.
 */
#include "mobile/passkey/passkey_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/passkey/origin/origin.h"
#include "mobile/passkey_fetcher/fake_fetcher.h"

namespace mobile {
namespace {

using Mode = FakeFetcher::Mode;

const char kUrl[] = "https://example.com/.well-known/webauthn";

// Wraps a client error just as related_check does, so tests can compare whole PasskeyError values;
// FetcherError gives the text "Error authenticating: FetcherError".
PasskeyError authenticating(passkey::ClientError::Kind kind) {
  return PasskeyError::resolve_challenge_error("Error authenticating: " + passkey::client_error(kind).debug());
}
PasskeyError fetcher_error() { return authenticating(passkey::ClientError::Kind::FetcherError); }

// The relying-party check of a page on shop.example.org asking for example.com: it needs the
// related origins, which the operation's fetcher copy looks up.
asio::awaitable<std::expected<std::string, PasskeyError>> related_check(
    std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher) {
  // shop.example.org is neither example.com nor a subdomain of it, so the check can pass only
  // through the list fetched for example.com.
  auto check = passkey::verify_rp_id(passkey::WebOrigin{*url::Url::parse("https://shop.example.org/")},
                                     std::string("example.com"), std::move(fetcher));
  auto rp_id = co_await std::move(check);
  if (!rp_id) co_return std::unexpected(PasskeyError::resolve_challenge_error("Error authenticating: " + rp_id.error().debug()));
  co_return std::move(*rp_id);
}

PasskeyResult<std::string> lookup(PasskeyManager& manager) {
  // The fetcher copy moves into a by-value parameter of the coroutine, whose frame then owns it;
  // the lambda itself need not outlive the call that builds the work.
  return manager.run<std::string>("resolve_challenge_for_android", [](auto f) { return related_check(std::move(f)); });
}

// The two answers let a test tell which fetcher served an operation: this one makes lookup
// succeed, kListsOthers makes it end in OriginRpMissmatch.
const MobileWebauthnDomainsResponse kListsCaller{{"https://shop.example.org"}, std::nullopt};
const MobileWebauthnDomainsResponse kListsOthers{{"https://other.example.net"}, std::nullopt};

std::shared_ptr<PasskeyManager> new_manager() {
  auto manager = PasskeyManager::create();
  EXPECT_TRUE(manager);
  return *manager;
}

// Null for a success and also for the internal error, so a non-null result shows that the
// operation itself failed and no fault occurred.
const PasskeyError* family_error(const PasskeyResult<std::string>& r) {
  return r ? nullptr : std::get_if<PasskeyError>(&r.error());
}

TEST(PasskeyManager, NewManagerHasNoFetcher) {
  auto manager = new_manager();
  EXPECT_EQ(manager->current_fetcher(), nullptr);
  testing::internal::CaptureStdout();
  // With an empty slot the coroutine receives a null fetcher, which the check reports as
  // FetcherError, the same as a fetch that failed.
  auto r = lookup(*manager);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in resolve_challenge_for_android: ResolveChallengeError(\"Error authenticating: FetcherError\")\n");
  ASSERT_NE(family_error(r), nullptr);
  EXPECT_EQ(*family_error(r), fetcher_error());
}

// A fetch that fails, is dropped unanswered or throws ends as FetcherError with one diagnostic
// line, while a second answer to the same fetch changes nothing.
TEST(PasskeyManager, EveryWayTheHostCompletesAFetch) {
  struct Case {
    Mode mode;
    bool answers;
  };
  const Case kCases[] = {
      {Mode::AnswerNow, true},          {Mode::AnswerFromThread, true}, {Mode::AnswerLate, true},
      {Mode::AnswerTwice, true},        {Mode::FailNotFound, false},    {Mode::FailCannotFetch, false},
      {Mode::Drop, false},              {Mode::DropFromThread, false},  {Mode::Throw, false},
  };
  for (const Case& c : kCases) {
    // A new manager and fake for each case keep urls() below to the fetches of that case alone.
    auto manager = new_manager();
    auto host = std::make_shared<FakeFetcher>(c.mode, kListsCaller);
    ASSERT_TRUE(manager->register_webauthn_fetcher(host));
    testing::internal::CaptureStdout();
    auto r = lookup(*manager);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.answers) {
      ASSERT_TRUE(r) << static_cast<int>(c.mode);
      EXPECT_EQ(*r, "example.com");
      EXPECT_EQ(out, "");
    } else {
      ASSERT_NE(family_error(r), nullptr) << static_cast<int>(c.mode);
      EXPECT_EQ(*family_error(r), fetcher_error()) << "the host's message is not kept";
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    // One fetch of the relying party's well-known address, in the failing modes too, so a failure
    // is not retried.
    EXPECT_EQ(host->urls(), std::vector<std::string>{kUrl});
  }
}

TEST(PasskeyManager, DiagnosticLineEscapesTheText) {
  auto manager = new_manager();
  testing::internal::CaptureStdout();
  auto r = manager->run<int>("generate_passkey", [](auto) -> asio::awaitable<std::expected<int, PasskeyError>> {
    co_return std::unexpected(PasskeyError::generation_error("a \"quoted\"\nline\twith\\ and \x01"));
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in generate_passkey: GenerationError(\"a \\\"quoted\\\"\\nline\\twith\\\\ and \\u{1}\")\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(std::get<PasskeyError>(r.error()).text, "a \"quoted\"\nline\twith\\ and \x01");
  EXPECT_EQ(passkey_error_message(PasskeyError::invalid_uri("x")), "InvalidUri(\"x\")");
}

TEST(PasskeyManager, FaultsBecomeTheInternalErrorWithoutADiagnosticLine) {
  auto manager = new_manager();
  testing::internal::CaptureStdout();
  auto r = manager->run<int>("generate_passkey", [](auto) -> asio::awaitable<std::expected<int, PasskeyError>> {
    throw std::runtime_error("invariant broken");
    // Never reached, but its presence makes the lambda a coroutine, so the exception is raised
    // while the runtime drives the work and not while run builds it.
    co_return 0;
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(r);
  EXPECT_EQ(std::get<base::InternalError>(r.error()).message, "invariant broken");
  testing::internal::CaptureStdout();
  // This look-up fails for want of a fetcher, not as a reentrant call, which shows that the
  // exception cleared the thread's driving flag on its way out. Its diagnostic line is captured
  // and dropped.
  EXPECT_EQ(std::get<PasskeyError>(lookup(*manager).error()), fetcher_error()) << "the manager still works";
  testing::internal::GetCapturedStdout();
}

TEST(PasskeyManager, ACallFromInsideAFetchOnTheSameThreadIsRefused) {
  auto manager = new_manager();
  auto host = std::make_shared<FakeFetcher>(Mode::AnswerNow, kListsCaller);
  std::optional<PasskeyResult<std::string>> inner;
  // The hook runs on the thread that drives the outer look-up, so the nested block_on finds the
  // driving flag set and throws ReentrantRuntimeCall. The guard in run turns that into the
  // internal error, and the outer look-up carries on to its answer.
  host->set_on_fetch([&] { inner = lookup(*manager); });
  ASSERT_TRUE(manager->register_webauthn_fetcher(host));
  auto outer = lookup(*manager);
  ASSERT_TRUE(outer) << "the outer operation finishes";
  // The first test shows that the hook ran at all, the second that its call failed.
  ASSERT_TRUE(inner && !*inner);
  const auto* internal = std::get_if<base::InternalError>(&inner->error());
  ASSERT_NE(internal, nullptr);
  EXPECT_NE(internal->message.find("already driving"), std::string::npos) << internal->message;
}

TEST(PasskeyManager, RegistrationReplacesAndReleases) {
  auto manager = new_manager();
  EXPECT_FALSE(manager->register_webauthn_fetcher(nullptr));
  EXPECT_EQ(manager->current_fetcher(), nullptr) << "a missing fetcher leaves the slot unchanged";

  auto first = std::make_shared<FakeFetcher>(Mode::AnswerNow, kListsCaller);
  // Watches the fake without keeping it alive; once first is moved into the call, the manager's
  // adapter is what owns it.
  std::weak_ptr<FakeFetcher> first_alive = first;
  ASSERT_TRUE(manager->register_webauthn_fetcher(std::move(first)));
  // Stands in for a running operation: the copy is the adapter, which in turn holds the fake.
  auto copy = manager->current_fetcher();
  ASSERT_TRUE(manager->register_webauthn_fetcher(std::make_shared<FakeFetcher>(Mode::AnswerNow, kListsOthers)));
  EXPECT_FALSE(first_alive.expired()) << "a copy still holds the first";
  copy.reset();
  EXPECT_TRUE(first_alive.expired());
  EXPECT_EQ(std::get<PasskeyError>(lookup(*manager).error()), authenticating(passkey::ClientError::Kind::OriginRpMissmatch))
      << "the second answers now";

  // The shared_ptr from current_fetcher is a temporary that ends with this statement, so
  // afterwards the slot alone keeps the adapter alive.
  auto second_alive = std::weak_ptr<passkey::RelatedOriginsFetcher>(manager->current_fetcher());
  manager.reset();
  EXPECT_TRUE(second_alive.expired()) << "releasing the manager frees its fetcher";
}

// Several threads share one manager while one operation waits on a held fetch; a fetcher
// registered meanwhile serves only operations that start after it.
TEST(PasskeyManager, ThreadsShareAManagerWhileAFetchIsPending) {
  auto manager = new_manager();
  auto held = std::make_shared<FakeFetcher>(Mode::Hold, kListsCaller);
  ASSERT_TRUE(manager->register_webauthn_fetcher(held));

  std::optional<PasskeyResult<std::string>> waiting_result;
  std::thread waiting([&] { waiting_result = lookup(*manager); });
  // Once its fetch is held, the waiting operation has already taken its fetcher copy, so the
  // registration below cannot change which fetcher serves it.
  held->wait_for_held(1);

  ASSERT_TRUE(manager->register_webauthn_fetcher(std::make_shared<FakeFetcher>(Mode::AnswerFromThread, kListsOthers)));
  std::atomic<int> later_ok = 0;
  std::vector<std::thread> others;
  // The waiting look-up occupies one io_context all this time, so these six threads lease others,
  // new or reused, and must not block on it.
  for (int i = 0; i < 6; ++i) {
    others.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        auto r = lookup(*manager);
        // A mismatch, not a success, proves that the second fetcher answered; all 6 * 20 = 120
        // look-ups have to count.
        if (!r && std::get<PasskeyError>(r.error()) == authenticating(passkey::ClientError::Kind::OriginRpMissmatch)) {
          ++later_ok;
        }
      }
    });
  }
  for (auto& t : others) t.join();
  EXPECT_EQ(later_ok, 6 * 20);
  EXPECT_FALSE(waiting_result) << "still waiting for the held fetch";

  held->release();
  // The join has to come before waiting_result is read again, because the other thread writes it
  // when lookup returns.
  waiting.join();
  ASSERT_TRUE(waiting_result && *waiting_result);
  EXPECT_EQ(**waiting_result, "example.com") << "the waiting operation keeps the first fetcher";
}

}  // namespace
}  // namespace mobile
