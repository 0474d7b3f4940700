/*
 * Runs MobileFetcherAdapter against a fake host that answers, fails, drops or throws, and checks
 * that each way ends the awaiting coroutine exactly as an answer or as nothing. The completion
 * object and the forwarding handle are then tested without any executor. In the adapter test the
 * path is co_spawn, the adapter's initiation, the fake's completion, a post to the context, and
 * last the handler that records the answer.
 */
#include "mobile/passkey_fetcher/fetcher.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "mobile/passkey_fetcher/fake_fetcher.h"

namespace mobile {
namespace {

using Mode = FakeFetcher::Mode;

// Runs one adapter fetch on a bare io_context. run() returns only when the fetch completed, so
// the adapter must keep the context's work counted while the host holds the completion.
std::optional<passkey::RelatedOriginsAnswer> fetch_once(const std::shared_ptr<MobileWebauthnClientFetcher>& host,
                                                        bool* finished) {
  asio::io_context context;
  MobileFetcherAdapter adapter(host);
  std::optional<passkey::RelatedOriginsAnswer> answer;
  // The handler writes to this function's locals by reference; they stay alive because run()
  // returns only after it was called.
  asio::co_spawn(context, adapter.fetch("https://example.com/.well-known/webauthn"),
                 [&](std::exception_ptr e, std::optional<passkey::RelatedOriginsAnswer> a) {
                   // An exception would leave the answer empty, just as a failed fetch does, and
                   // still set the flag.
                   if (!e) answer = std::move(a);
                   *finished = true;
                 });
  context.run();
  return answer;
}

TEST(MobileFetcherAdapter, EveryWayTheHostCompletes) {
  const MobileWebauthnDomainsResponse response{{"https://a.example", "https://b.example"}, "https://example.com/x"};
  struct Case {
    Mode mode;
    bool answers;
  };
  // Hold is left out: nothing here calls release(), so the work would stay counted and run() would
  // not return.
  const Case kCases[] = {
      {Mode::AnswerNow, true},      {Mode::AnswerFromThread, true}, {Mode::AnswerLate, true},
      {Mode::AnswerTwice, true},    {Mode::FailNotFound, false},    {Mode::FailCannotFetch, false},
      {Mode::Drop, false},          {Mode::DropFromThread, false},  {Mode::Throw, false},
  };
  for (const Case& c : kCases) {
    // A new host for each case starts with no recorded URLs, and its destructor joins the case's
    // thread at the end of the iteration.
    auto host = std::make_shared<FakeFetcher>(c.mode, response);
    bool finished = false;
    auto answer = fetch_once(host, &finished);
    EXPECT_TRUE(finished) << static_cast<int>(c.mode);
    EXPECT_EQ(answer.has_value(), c.answers) << static_cast<int>(c.mode);
    if (answer) {
      EXPECT_EQ(answer->origins, response.origins);
      EXPECT_EQ(answer->final_url, response.final_url);
    }
    EXPECT_EQ(host->urls(), std::vector<std::string>{"https://example.com/.well-known/webauthn"});
  }
}

TEST(FetchCompletion, FirstCallWinsAndDropCompletesOnce) {
  int delivered = 0;
  std::optional<MobileFetchResult> last;
  {
    FetchCompletion c([&](std::optional<MobileFetchResult> r) {
      ++delivered;
      last = std::move(r);
    });
    // Both objects share one state, so the call through the copy also marks c as called: the error
    // is ignored, and leaving the scope delivers nothing more.
    FetchCompletion copy = c;
    copy(MobileWebauthnDomainsResponse{{"x"}, std::nullopt});
    c(std::unexpected(MobileFetchError{}));
  }
  EXPECT_EQ(delivered, 1);
  ASSERT_TRUE(last && *last);
  EXPECT_EQ((*last)->origins, std::vector<std::string>{"x"});

  // Dropping the only copy delivers an empty optional, which adds 1; a real result would add 10. A
  // total of 1 therefore shows both the kind of delivery and that it happened once.
  delivered = 0;
  { FetchCompletion dropped([&](std::optional<MobileFetchResult> r) { delivered += r ? 10 : 1; }); }
  EXPECT_EQ(delivered, 1);
}

TEST(MobileWebauthnClientFetcherImpl, ForwardsToTheCoreImplementation) {
  auto inner = std::make_shared<FakeFetcher>(Mode::AnswerNow, MobileWebauthnDomainsResponse{{"o"}, std::nullopt});
  MobileWebauthnClientFetcherImpl handle(inner);
  std::optional<MobileFetchResult> got;
  // AnswerNow completes inside fetch on this thread, so the result is already there when the call
  // returns.
  handle.fetch("https://x.example/.well-known/webauthn", FetchCompletion([&](auto r) { got = std::move(r); }));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->origins, std::vector<std::string>{"o"});
  EXPECT_EQ(inner->urls(), std::vector<std::string>{"https://x.example/.well-known/webauthn"});
}

}  // namespace
}  // namespace mobile
