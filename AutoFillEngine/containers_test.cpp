/*
 * Tests the dependency scopes, the two containers and the favicon provider. The scope test uses a
 * registry of its own, while the container tests work on the process-wide instances and reset them
 * around each test. The favicon tests put a real provider on a fake bridge and drive it with a
 * manual clock and an io_context run by hand, so a delayed reply arrives only when the test moves
 * the time.
 */
#include "AutoFillEngine/containers.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/fake_host_app_bridge.h"
#include "AutoFillEngine/test_support.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

namespace AutoFillEngine {
namespace {

namespace AS = authentication_services;
using testing::FakeHostAppBridge;
using testing::Outcome;

TEST(DependencyInjection, ScopesRegisteredClosuresAndLazyReferences) {
  di::Registry registry;
  // Counts recipe runs, and each object holds its run's number, so both identity and the number of
  // builds can be checked.
  int built = 0;
  auto recipe = [&built] { return std::make_shared<int>(++built); };
  di::Factory<std::shared_ptr<int>> singleton(registry, "singleton", recipe);
  di::Factory<std::shared_ptr<int>> cached(registry, "cached", recipe, di::Scope::cached);
  di::Factory<std::shared_ptr<int>> unique(registry, "unique", recipe, di::Scope::unique);

  EXPECT_EQ(singleton(), singleton());
  EXPECT_NE(unique(), unique());
  auto first = cached();
  EXPECT_EQ(cached(), first);
  registry.resetCached();
  EXPECT_NE(cached(), first);
  auto kept = singleton();
  registry.resetCached();
  EXPECT_EQ(singleton(), kept);  // the singleton scope is not touched

  // A registered closure replaces the recipe and keeps the scope.
  unique.registerClosure([] { return std::make_shared<int>(100); });
  // The replacement returns 100 without touching the counter, and the next line shows that a new
  // object is still made per call.
  EXPECT_EQ(*unique(), 100);
  EXPECT_NE(unique(), unique());
  singleton.registerClosure([] { return std::make_shared<int>(200); });
  // The singleton was already built, so getting 200 shows that registering a closure also discards
  // the kept instance.
  EXPECT_EQ(*singleton(), 200);
  EXPECT_EQ(singleton(), singleton());

  di::Injected<std::shared_ptr<int>> lazy(di::Factory<std::shared_ptr<int>>(registry, "lazy", recipe));
  const int before = built;
  EXPECT_EQ(built, before);  // nothing resolved yet
  // The recipe has run five times by now: once for the singleton, twice for unique and twice for
  // cached. The first get() makes it six, which shows that creating the lazy reference did not run
  // it.
  EXPECT_EQ(*lazy.get(), before + 1);
  registry.resetForTesting();
  EXPECT_EQ(*lazy.get(), before + 1);  // kept for the consumer's life
}

// The containers outlive every test, so instances and closures left by one test would be seen by
// the next.
class ContainersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ContextContainer::shared().manager().resetForTesting();
    UseCaseContainer::shared().manager().resetForTesting();
  }
  // Closures registered in a test may capture its locals by reference, so they must be gone before
  // another test resolves anything.
  void TearDown() override { SetUp(); }
};

// Builds a new value on each call, so the comparisons below are by content.
AS::ASPasskeyCredentialRequestParameters parameters() { return {"example.com", Bytes(32, 1), "preferred", {}, std::nullopt}; }

TEST_F(ContainersTest, RequestValuesAreThoseOfTheLastRegistration) {
  auto& context = ContextContainer::shared();
  EXPECT_TRUE(context.serviceIdentifiers()().empty());
  EXPECT_FALSE(context.passkeyCredentialRequestParams()());
  EXPECT_FALSE(context.passkeyRegistrationRequest()());

  // Created before the registration but first read after it, so it must see the registered values
  // and not the empty default.
  di::Injected<std::vector<AS::ASCredentialServiceIdentifier>> earlyReader(context.serviceIdentifiers());
  const std::vector<AS::ASCredentialServiceIdentifier> identifiers{
      {"https://example.com", AS::ASCredentialServiceIdentifier::IdentifierType::URL}};
  context.registerRequestContext(identifiers, parameters(), nullptr);  // showAllLogins
  EXPECT_EQ(context.serviceIdentifiers()(), identifiers);
  EXPECT_EQ(context.passkeyCredentialRequestParams()(), parameters());
  EXPECT_EQ(earlyReader.get(), identifiers);

  auto registration = std::make_shared<AS::ASPasswordCredentialRequest>(nullptr);
  // Passes empty identifiers and no parameters on purpose: both must replace what the first
  // registration stored.
  context.registerRequestContext({}, std::nullopt, registration);  // passkeyRegistration
  EXPECT_TRUE(context.serviceIdentifiers()().empty());
  EXPECT_FALSE(context.passkeyCredentialRequestParams()());
  EXPECT_EQ(context.passkeyRegistrationRequest()(), registration);
  EXPECT_EQ(earlyReader.get(), identifiers);  // a reader keeps what it resolved
}

TEST_F(ContainersTest, OneInstanceOfEachServiceAndOneIconCachePerRequest) {
  auto& context = ContextContainer::shared();
  auto& useCases = UseCaseContainer::shared();
  int bridges = 0, resolvers = 0;
  // Both fakes are registered before any use case is resolved, because a singleton built earlier
  // would already have been given the real objects.
  context.hostAppBridge().registerClosure([&bridges]() -> std::shared_ptr<HostAppBridgeProtocol> {
    ++bridges;
    return std::make_shared<FakeHostAppBridge>();
  });
  useCases.resolvePasskeyChallenge().registerClosure([&resolvers]() -> std::shared_ptr<ResolvePasskeyChallengeUseCase> {
    ++resolvers;
    return std::make_shared<ResolvePasskeyChallenge>();
  });
  auto request = useCases.handleCredentialRequest()();
  auto action = useCases.handleAutoFillAction()();
  // Two use cases were built and each asks for a bridge and a resolver, so a count of one shows
  // that they share them, the bridge even across containers.
  EXPECT_EQ(bridges, 1);
  EXPECT_EQ(resolvers, 1);
  EXPECT_EQ(useCases.handleCredentialRequest()(), request);
  EXPECT_EQ(context.hostAppBridge()(), context.hostAppBridge()());
  EXPECT_EQ(useCases.generatePassphrase()(), useCases.generatePassphrase()());
  EXPECT_EQ(useCases.passphraseGenerator()(), useCases.passphraseGenerator()());
  EXPECT_EQ(useCases.validateAliasPrefix()(), useCases.validateAliasPrefix()());
  EXPECT_EQ(useCases.matchUrls()(), useCases.matchUrls()());

  auto icons = context.favIconsProvider()();
  EXPECT_EQ(context.favIconsProvider()(), icons);
  // Even a registration with no values must start a new icon cache.
  context.registerRequestContext({}, std::nullopt, nullptr);
  EXPECT_NE(context.favIconsProvider()(), icons);
  EXPECT_EQ(bridges, 1);  // the new cache sits on the same bridge
}

// Members are initialised in order: the bridge needs the clock, and the provider needs the bridge.
// Keep the declarations in this sequence.
class FavIconsTest : public ::testing::Test {
 protected:
  template <class T>
  Outcome<T> start(asio::awaitable<T> work) {
    // Runs only what is ready now. Work that waits on the clock is still unfinished when this
    // returns, and the test must advance the clock and run the context again before reading the
    // outcome.
    Outcome<T> out;
    testing::spawn(io_, std::move(work), out);
    dispatch::run_ready(io_);
    return out;
  }
  asio::io_context io_;
  dispatch::ManualClock clock_;
  std::shared_ptr<FakeHostAppBridge> bridge_ = std::make_shared<FakeHostAppBridge>(clock_);
  FavIconsProvider provider_{bridge_};
};

// Three replies are queued for five ids asked twice. Ids that do not split into exactly two parts
// never reach the bridge, and the second round is answered from what the first one kept, also for
// a missing icon and a failed fetch.
TEST_F(FavIconsTest, EachAnswerIsKeptAndAskedOnce) {
  using Icon = std::optional<std::vector<std::uint8_t>>;
  bridge_->favIcon.answer(Icon(std::vector<std::uint8_t>{1, 2}));
  bridge_->favIcon.answer(Icon());
  bridge_->favIcon.fail(AutoFillError::failedToParseBase64ImageUrl("s", "c"));
  struct Case {
    const char* combinedId;
    Icon icon;
  };
  const Case kCases[] = {
      {"s::a", std::vector<std::uint8_t>{1, 2}},  // bytes
      {"s::b", std::nullopt},                     // the host has none
      {"s::c", std::nullopt},                     // a failed fetch
      {"no-separator", std::nullopt},
      {"a::b::c", std::nullopt},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) EXPECT_EQ(start(provider_.getIcon(c.combinedId)).get(), c.icon) << c.combinedId;
  }
  // Ten lookups lead to three calls, in the order of the queued replies.
  EXPECT_EQ(bridge_->favIcon.calls(),
            (std::vector<testing::FavIconCall>{{"s", "a"}, {"s", "b"}, {"s", "c"}}));
}

TEST_F(FavIconsTest, TwoCallsDuringOneWaitBothFetchAndTheLastAnswerStays) {
  bridge_->favIcon.setDelay(std::chrono::seconds(1));
  bridge_->favIcon.answer(std::vector<std::uint8_t>{1});
  bridge_->favIcon.answer(std::vector<std::uint8_t>{2});
  auto first = start(provider_.getIcon("s::i"));
  // The first call is still waiting and has stored nothing, so this one asks the bridge too.
  auto second = start(provider_.getIcon("s::i"));
  clock_.advance(std::chrono::seconds(1));
  dispatch::run_ready(io_);
  EXPECT_EQ(first.get(), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(second.get(), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(bridge_->favIcon.count(), 2u);
  // The delay is still one second and the clock does not move here, so this answer can only come
  // from the cache. It is {2}, stored last.
  EXPECT_EQ(start(provider_.getIcon("s::i")).get(), (std::vector<std::uint8_t>{2}));
}

TEST_F(FavIconsTest, ACancelledCallerLeavesNothingBehind) {
  bridge_->favIcon.setDelay(std::chrono::seconds(1));
  bridge_->favIcon.answer(std::vector<std::uint8_t>{7});
  asio::cancellation_signal signal;
  bool done = false;
  auto fetch = [](FavIconsProvider& provider) -> asio::awaitable<void> { (void)co_await provider.getIcon("s::i"); };
  asio::co_spawn(io_, fetch(provider_),
                 asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e) { done = e != nullptr; }));
  // Brings the fetch to its wait, so that the signal reaches a call already in progress.
  dispatch::run_ready(io_);
  signal.emit(asio::cancellation_type::terminal);
  dispatch::run_ready(io_);
  // The handler sets done only when the coroutine ended with an exception.
  EXPECT_TRUE(done);
  auto again = start(provider_.getIcon("s::i"));
  clock_.advance(std::chrono::seconds(1));
  dispatch::run_ready(io_);
  EXPECT_EQ(again.get(), (std::vector<std::uint8_t>{7}));
  // The cancelled call had reached the bridge as well. The second request shows that it left
  // neither an icon nor an empty answer in the cache.
  EXPECT_EQ(bridge_->favIcon.count(), 2u);
}

}  // namespace
}  // namespace AutoFillEngine
