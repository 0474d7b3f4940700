/*
 * These tests drive handlers directly against a real delegate, with fake host proxies and
 * connections that are never opened. Most use a fixture whose manual clock moves only when a test
 * says so, which makes the five-second timeout exact to the millisecond; the last one waits in
 * real time. A typical test registers a host, sends requests as the extension, reads the ids from
 * the fake host and delivers answers with them. Effects of invalidating a connection arrive on
 * another thread, so those checks poll or sleep.
 */
#include "KeltoXPCService/handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "Core/service_identity.h"
#include "KeltoXPCService/fake_host.h"
#include "platform/log/logger.h"

namespace kelto_service {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::Replies;

// The raw role texts expected in the gate's rejection log lines.
const std::string kHostRaw(Core::kBaseIdentifier);
const std::string kExtensionRaw(Core::kAutoFillExtensionIdentifier);

// One delegate with a manual clock, fake host proxies per connection, and handlers on
// connections that are never opened (their invalidation still runs the handlers).
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KeltoXPCServiceDelegate::Environment env;
    env.executablePath = executable_;
    env.clock = &clock_;
    env.timeoutExecutor = io_.get_executor();
    // Recorded instead of carried out, so a test can check the exit status and go on running.
    env.exit = [this](int status) { exits_.push_back(status); };
    // One fake per connection id, made on first use and reused after that. An empty hosts_
    // therefore shows that no proxy was ever asked for.
    env.hostProxy = [this](const std::shared_ptr<xpc::Connection>& c) {
      auto& fake = hosts_[c->objectIdentifier()];
      if (!fake) fake = std::make_shared<FakeHost>();
      return fake;
    };
    // Written before the delegate is created, so the path names a real file from the start. Two
    // tests later delete or replace it.
    std::ofstream(executable_) << "service";
    delegate_ = KeltoXPCServiceDelegate::create(env);
  }
  // Removing a file that is already gone only returns false, so the test that deletes it needs no
  // special case.
  void TearDown() override { std::filesystem::remove(executable_); }

  // The handler holds its connection weakly, so the Peer is what keeps the connection alive in
  // these tests. The counter is shared with the invalidation handler, which may run later on
  // another thread.
  struct Peer {
    std::shared_ptr<xpc::Connection> connection;
    std::shared_ptr<KeltoXPCHandler> handler;
    std::shared_ptr<std::atomic<int>> invalidations = std::make_shared<std::atomic<int>>(0);
  };
  Peer peer(PeerRole role) {
    Peer p{xpc::Connection::withMachServiceName("com.example.never-opened"), nullptr};
    p.handler = std::make_shared<KeltoXPCHandler>(delegate_, p.connection, role);
    p.connection->setInvalidationHandler([count = p.invalidations] { ++*count; });
    return p;
  }
  // Throws if no proxy was ever requested for this connection, for example for a host that never
  // registered.
  FakeHost& hostOf(const Peer& p) { return *hosts_.at(p.connection->objectIdentifier()); }
  std::string state() {
    Replies r;
    peer(PeerRole::autofillExtension).handler->getHostState(r.state());
    return r.last();
  }
  // Advancing the clock alone is not enough: the timeout work goes to io_, and it runs here on the
  // test's own thread. Timed-out replies have therefore arrived when this returns.
  void timePasses(dispatch::Duration d) {
    clock_.advance(d);
    dispatch::run_ready(io_);
  }

  // The process id keeps test processes that run side by side from sharing the file.
  std::string executable_ = "/tmp/kelto-relay-test-exe-" + std::to_string(::getpid());
  // Members are destroyed in reverse order, so the fixture lets go of the delegate before the
  // fakes, the clock and the context that its environment points to.
  asio::io_context io_;
  dispatch::ManualClock clock_;
  std::map<std::uint64_t, std::shared_ptr<FakeHost>> hosts_;
  std::vector<int> exits_;
  std::shared_ptr<KeltoXPCServiceDelegate> delegate_;
  oslog::ScopedCapture log_;
};

TEST_F(RelayTest, WithoutHostRequestsAnswerAtOnceAndLeaveNothing) {
  auto ext = peer(PeerRole::autofillExtension);
  Replies r;
  ext.handler->requestItems(r.text());
  ext.handler->requestCredentials("S", "I", r.text());
  ext.handler->requestItemIcon("S", "I", r.text());
  ext.handler->notifyPasskeyCreated("S", "I", {}, r.flag());
  ext.handler->notifyItemAutofilled("S", "I", std::nullopt);
  // Five calls but four answers, because the autofill notification has no reply.
  EXPECT_EQ(r.all(), (std::vector<std::string>{"nil", "nil", "nil", "false"}));
  // Nothing was filed, so no timeout was armed either.
  EXPECT_EQ(clock_.pendingCount(), 0u);
  EXPECT_EQ(delegate_->pendingCount(), 0u);
  EXPECT_TRUE(hosts_.empty());
  EXPECT_EQ(state(), "(false,false,false)");
}

TEST_F(RelayTest, RegistrationAndHostState) {
  auto host = peer(PeerRole::host);
  host.handler->notifyHostState(true, true);  // before registering: ignored
  EXPECT_TRUE(log_.sink().contains("Ignoring host state from unregistered connection"));
  // The exact comparison also shows that the warning was logged once and that nothing else went to
  // this category.
  EXPECT_EQ(log_.sink().messages("xpc-peer"), std::vector<std::string>{"Ignoring host state from unregistered connection"});
  EXPECT_EQ(state(), "(false,false,false)");
  Replies r;
  host.handler->registerHost(r.registration());
  EXPECT_EQ(r.all(), std::vector<std::string>{"registered"});
  // Registration alone turns on only the first flag; the other two wait for the host's own report.
  EXPECT_EQ(state(), "(true,false,false)");
  host.handler->notifyHostState(true, false);
  EXPECT_EQ(state(), "(true,true,false)");
  // The two reports use opposite values, (true, false) and then (false, true), so swapped flags
  // would show up.
  host.handler->notifyHostState(false, true);
  EXPECT_EQ(state(), "(true,false,true)");
  auto messages = log_.sink().messages("xpc-service");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "registerHost called"), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "notifyHostState(isUnlocked=true passkeysDisabled=false)"),
            messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "getHostState -> isRunning=true isUnlocked=false passkeysDisabled=true"),
            messages.end());
}

TEST_F(RelayTest, RequestsRelayWithFreshIdsAndDeliveriesCompleteThemOnce) {
  auto host = peer(PeerRole::host);
  auto other_host = peer(PeerRole::host);  // admitted as host, never registered
  host.handler->registerHost([] {});
  auto ext = peer(PeerRole::autofillExtension);
  Replies items, credentials, icon, passkey;
  ext.handler->requestItems(items.text());
  ext.handler->requestCredentials("S", "I", credentials.text());
  ext.handler->requestItemIcon("S", "I", icon.text());
  ext.handler->notifyPasskeyCreated("S", "I", Core::Passkey{"k", "c", "d", "rp.example", "n", "u", "U", "i", "C", ""},
                                    passkey.flag());
  ext.handler->notifyItemAutofilled("S", "I", std::nullopt);
  auto& fake = hostOf(host);
  ASSERT_EQ(fake.calls(), (std::vector<std::string>{"items", "credentials S I", "icon S I", "passkey S I rp.example",
                                                    "autofilled S I <nil>"}));
  // Ids follow call order: 0 items, 1 credentials, 2 icon, 3 passkey, 4 autofilled. The cases
  // below depend on these positions.
  auto ids = fake.requestIds();
  // A UUID text has 32 hex digits and 4 hyphens, 36 characters in all.
  for (const auto& id : ids) EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Four rather than five: the autofill notification gets an id but files no reply.
  EXPECT_EQ(delegate_->pendingCount(), 4u);
  EXPECT_EQ(clock_.pendingCount(), 1u);  // one timer serves every waiting reply
  EXPECT_EQ(items.size() + credentials.size() + icon.size() + passkey.size(), 0u);

  // Each case performs one delivery and then compares everything its recorder has received so far,
  // so an extra answer fails as well as a wrong one.
  struct Case {
    const char* name;
    std::function<void()> act;
    Replies* replies;
    std::vector<std::string> expected;
  };
  // The order matters, since the cases share the same pending replies. The second delivery needs
  // the first one done, and the timeout case comes after the passkey result so that only the icon
  // request is still waiting when five seconds pass.
  const Case kCases[] = {
      // The id alone selects the reply: a credentials delivery completes the items request.
      {"credentials delivery with the items id", [&] { host.handler->deliverCredentials(ids[0], "[{}]"); }, &items, {"\"[{}]\""}},
      {"second delivery for the same id", [&] { host.handler->deliverItems(ids[0], "again"); }, &items, {"\"[{}]\""}},
      {"absent text stays absent, from an unregistered host", [&] { other_host.handler->deliverCredentials(ids[1], std::nullopt); },
       &credentials, {"nil"}},
      {"unknown id", [&] { host.handler->deliverItemIcon("00000000-0000-0000-0000-000000000000", "x"); }, &icon, {}},
      {"passkey result", [&] { host.handler->deliverPasskeyCreationResult(ids[3], true); }, &passkey, {"true"}},
      {"icon after the timeout", [&] { timePasses(5s); host.handler->deliverItemIcon(ids[2], "late"); }, &icon, {"nil"}},
      {"passkey result after it was delivered", [&] { host.handler->deliverPasskeyCreationResult(ids[3], false); }, &passkey,
       {"true"}},
  };
  for (const auto& c : kCases) {
    c.act();
    EXPECT_EQ(c.replies->all(), c.expected) << c.name;
  }
  EXPECT_EQ(delegate_->pendingCount(), 0u);
  EXPECT_EQ(clock_.pendingCount(), 0u);  // fired, found nothing due, and did not re-arm
}

TEST_F(RelayTest, TimeoutsAnswerAfterFiveSecondsWithNoTextOrFalse) {
  auto host = peer(PeerRole::host);
  host.handler->registerHost([] {});
  auto ext = peer(PeerRole::autofillExtension);
  Replies r;
  ext.handler->requestItems(r.text());
  ext.handler->notifyPasskeyCreated("S", "I", {}, r.flag());
  // One millisecond short of the limit nothing may be answered; the next step reaches exactly 5000
  // ms, and the deadline counts as due.
  timePasses(4999ms);
  EXPECT_EQ(r.size(), 0u);
  timePasses(1ms);
  EXPECT_EQ(r.all(), (std::vector<std::string>{"nil", "false"}));
  EXPECT_EQ(delegate_->pendingCount(), 0u);
}

TEST_F(RelayTest, EachReplyTimesOutAtItsOwnDeadlineUnderTheSharedTimer) {
  auto host = peer(PeerRole::host);
  host.handler->registerHost([] {});
  auto ext = peer(PeerRole::autofillExtension);
  Replies first, second, third;
  ext.handler->requestItems(first.text());  // t = 0, due at 5 s
  timePasses(3s);
  ext.handler->requestItems(second.text());  // t = 3 s, due at 8 s
  timePasses(1s);
  ext.handler->requestItems(third.text());  // t = 4 s, due at 9 s
  host.handler->deliverItems(hostOf(host).requestIds()[0], "[]");  // the timer's own deadline goes
  EXPECT_EQ(first.all(), std::vector<std::string>{"\"[]\""});
  timePasses(1s);  // 5 s: the timer fires with nothing due and re-arms for 8 s
  EXPECT_EQ(second.size() + third.size(), 0u);
  // Brings the clock to 7.999 s, just short of the second request's deadline.
  timePasses(2999ms);
  EXPECT_EQ(second.size(), 0u);
  timePasses(1ms);  // 8 s
  EXPECT_EQ(second.all(), std::vector<std::string>{"nil"});
  EXPECT_EQ(third.size(), 0u);
  timePasses(1s);  // 9 s
  EXPECT_EQ(third.all(), std::vector<std::string>{"nil"});
  EXPECT_EQ(delegate_->pendingCount(), 0u);
  // With the last reply gone the timer is not armed again.
  EXPECT_EQ(clock_.pendingCount(), 0u);
}

TEST_F(RelayTest, HostDisconnectionCompletesEveryPendingReplyAtOnce) {
  auto host = peer(PeerRole::host);
  host.handler->registerHost([] {});
  host.handler->notifyHostState(true, true);
  auto ext = peer(PeerRole::autofillExtension);
  Replies r;
  ext.handler->requestItems(r.text());
  ext.handler->notifyPasskeyCreated("S", "I", {}, r.flag());
  ext.handler->requestCredentials("S", "I", r.text());
  host.connection->invalidate();
  // The disconnection is handled on another thread, so this polls for up to about two seconds and
  // stops as soon as the third answer is in.
  for (int i = 0; i < 2000 && r.size() < 3; ++i) std::this_thread::sleep_for(1ms);
  // The requests went out as text, flag, text, so this order shows that the replies are completed
  // by kind and not by age.
  EXPECT_EQ(r.all(), (std::vector<std::string>{"nil", "nil", "false"}));  // texts, then flags
  EXPECT_EQ(state(), "(false,false,false)");
  EXPECT_EQ(delegate_->pendingCount(), 0u);
  timePasses(5s);  // no second answer from the timer, which then rests
  EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(clock_.pendingCount(), 0u);
}

TEST_F(RelayTest, ASecondHostTakesOver) {
  auto first = peer(PeerRole::host), second = peer(PeerRole::host);
  first.handler->registerHost([] {});
  auto ext = peer(PeerRole::autofillExtension);
  Replies r;
  ext.handler->requestItems(r.text());  // pending from the first host's time
  second.handler->registerHost([] {});
  // The first host has lost its registration to the second, so its report is ignored and the
  // unlocked flag stays false.
  first.handler->notifyHostState(true, false);
  EXPECT_EQ(state(), "(true,false,false)");
  second.handler->notifyHostState(true, false);
  EXPECT_EQ(state(), "(true,true,false)");
  first.connection->invalidate();
  // A fixed wait, because the expected outcome is that nothing changes and there is no event to
  // poll for. The old host's disconnection must neither clear the new host's state nor answer the
  // pending request.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(state(), "(true,true,false)");
  EXPECT_EQ(r.size(), 0u);
  // Any host connection delivers; the new host now receives the requests.
  second.handler->deliverItems(hostOf(first).requestIds().at(0), "[]");
  EXPECT_EQ(r.all(), std::vector<std::string>{"\"[]\""});
  ext.handler->requestItems(r.text());
  // Only the new request is listed: the earlier one is not sent again to the new host.
  EXPECT_EQ(hostOf(second).calls(), std::vector<std::string>{"items"});
}

TEST_F(RelayTest, EachRoleCallingTheOtherRolesMethodsIsCutOff) {
  using M = Core::ServiceMessage;
  struct Case {
    M message;
    PeerRole caller;
    std::function<void(KeltoXPCHandler&, Replies&)> call;
    std::vector<std::string> replies;
  };
  // One row for each of the twelve protocol methods, six per role, called by the wrong role. A new
  // method needs a row here, with the answer its refusal gives, or an empty list if it gives none.
  const Case kCases[] = {
      {M::registerHost, PeerRole::autofillExtension, [](auto& h, auto& r) { h.registerHost(r.registration()); }, {}},
      {M::notifyHostState, PeerRole::autofillExtension, [](auto& h, auto&) { h.notifyHostState(true, true); }, {}},
      {M::deliverItems, PeerRole::autofillExtension, [](auto& h, auto&) { h.deliverItems("id", "x"); }, {}},
      {M::deliverCredentials, PeerRole::autofillExtension, [](auto& h, auto&) { h.deliverCredentials("id", "x"); }, {}},
      {M::deliverItemIcon, PeerRole::autofillExtension, [](auto& h, auto&) { h.deliverItemIcon("id", "x"); }, {}},
      {M::deliverPasskeyCreationResult, PeerRole::autofillExtension,
       [](auto& h, auto&) { h.deliverPasskeyCreationResult("id", true); }, {}},
      {M::getHostState, PeerRole::host, [](auto& h, auto& r) { h.getHostState(r.state()); }, {"(false,false,false)"}},
      {M::requestItems, PeerRole::host, [](auto& h, auto& r) { h.requestItems(r.text()); }, {"nil"}},
      {M::requestCredentials, PeerRole::host, [](auto& h, auto& r) { h.requestCredentials("S", "I", r.text()); }, {"nil"}},
      {M::requestItemIcon, PeerRole::host, [](auto& h, auto& r) { h.requestItemIcon("S", "I", r.text()); }, {"nil"}},
      {M::notifyItemAutofilled, PeerRole::host, [](auto& h, auto&) { h.notifyItemAutofilled("S", "I", "u"); }, {}},
      {M::notifyPasskeyCreated, PeerRole::host, [](auto& h, auto& r) { h.notifyPasskeyCreated("S", "I", {}, r.flag()); },
       {"false"}},
  };
  // A registered, unlocked host, so that the answers come from the gate and not from "no host".
  auto registered = peer(PeerRole::host);
  // The state is now (true,true,false), so a getHostState answer of all false can only be a
  // refusal.
  registered.handler->registerHost([] {});
  registered.handler->notifyHostState(true, false);
  for (const auto& c : kCases) {
    std::string label(Core::labelOf(c.message));
    // Cleared for each case so that the comparison below sees only what this one call logged.
    log_.sink().clear();
    // A new connection for each case, since the refused one is invalidated.
    auto p = peer(c.caller);
    Replies r;
    c.call(*p.handler, r);
    EXPECT_EQ(r.all(), c.replies) << label;
    // A single line means the method stopped at the gate, before its own log line and without
    // reaching the delegate's warning.
    EXPECT_EQ(log_.sink().messages(),
              std::vector<std::string>{"Rejected " + label + " from " + (c.caller == PeerRole::host ? kHostRaw : kExtensionRaw)})
        << label;
    // Invalidation handlers run on another thread, so this waits up to about a second, then checks
    // that the count is exactly one.
    for (int i = 0; i < 1000 && *p.invalidations == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*p.invalidations, 1) << label;
  }
  EXPECT_EQ(state(), "(true,true,false)");  // nothing a refused call did changed the state
  // No refused request was passed on to the registered host either.
  EXPECT_TRUE(hostOf(registered).calls().empty());
}

TEST_F(RelayTest, PendingRepliesAreCappedPerConnection) {
  auto host = peer(PeerRole::host);
  host.handler->registerHost([] {});
  auto ext = peer(PeerRole::autofillExtension), other = peer(PeerRole::autofillExtension);
  Replies r;
  // Fills the connection's share exactly; each of these requests is filed and sent to the host.
  for (std::size_t i = 0; i < kMaxPendingPerConnection; ++i) ext.handler->requestItems(r.text());
  EXPECT_EQ(r.size(), 0u);
  ext.handler->requestItems(r.text());
  // Text and flag replies count against the same limit, so the passkey request is refused too
  // although it is the first of its kind.
  ext.handler->notifyPasskeyCreated("S", "I", {}, r.flag());
  EXPECT_EQ(r.all(), (std::vector<std::string>{"nil", "false"}));  // over the cap: at once, host not asked
  EXPECT_EQ(hostOf(host).calls().size(), kMaxPendingPerConnection);
  other.handler->requestItems(r.text());  // another connection still gets through
  // The limit plus one: the two refused requests never reached the host, while the other
  // connection has its own share.
  EXPECT_EQ(hostOf(host).calls().size(), kMaxPendingPerConnection + 1);
  // A delivery takes the reply out, which gives its place back to the connection that made the
  // request.
  host.handler->deliverItems(hostOf(host).requestIds().at(0), "[]");
  ext.handler->requestItems(r.text());  // a slot was freed
  EXPECT_EQ(hostOf(host).calls().size(), kMaxPendingPerConnection + 2);
}

TEST_F(RelayTest, DeletedExecutableLetsAcceptanceGoOn) {
  auto connection = xpc::Connection::withMachServiceName("com.example.never-opened");
  auto listener = xpc::Listener::serviceListener("com.example.unused-" + std::to_string(::getpid()));
  std::filesystem::remove(executable_);  // deleted: stat fails, the check passes
  // The result is still false, but for another reason: a connection that was never opened has no
  // known peer. The log line checked below shows that the executable check was passed and the peer
  // check was reached.
  EXPECT_FALSE(delegate_->listenerShouldAcceptNewConnection(**listener, connection));
  EXPECT_TRUE(exits_.empty());
  EXPECT_TRUE(log_.sink().contains("Rejected XPC connection from unknown peer (pid 0)"));
}

TEST_F(RelayTest, ReplacedExecutableEndsTheService) {
  auto connection = xpc::Connection::withMachServiceName("com.example.never-opened");
  auto listener = xpc::Listener::serviceListener("com.example.unused-" + std::to_string(::getpid()));
  // The new file exists before the old one goes, so it has another inode.
  std::ofstream(executable_ + ".new") << "new build";
  // The rename puts the new file in place of the old in one step, so the path is never missing,
  // which would be the case of the previous test.
  std::filesystem::rename(executable_ + ".new", executable_);
  // The recorded exit returns here, unlike a real one, so the call goes on to refuse the
  // connection.
  EXPECT_FALSE(delegate_->listenerShouldAcceptNewConnection(**listener, connection));
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(log_.sink().contains("Executable replaced by another build, exiting"));
  // The missing line shows that the executable is checked before the peer, and that the peer check
  // is then skipped.
  EXPECT_FALSE(log_.sink().contains("Rejected XPC connection from unknown peer (pid 0)"));
}

// The environment sets only the host proxy and leaves the clock and the timeout executor at their
// defaults, so this covers the real timer that the fixture replaces.
TEST(RelayRealTime, AnUnansweredRequestGetsNoTextAfterFiveSeconds) {
  oslog::ScopedCapture log;
  KeltoXPCServiceDelegate::Environment env;
  env.hostProxy = [](const auto&) { return std::make_shared<FakeHost>(); };
  auto delegate = KeltoXPCServiceDelegate::create(env);
  auto host = xpc::Connection::withMachServiceName("com.example.never-opened");
  auto ext = xpc::Connection::withMachServiceName("com.example.never-opened");
  // The handler is a temporary. The registration stays with the delegate, and the local connection
  // outlives it.
  KeltoXPCHandler(delegate, host, PeerRole::host).registerHost([] {});
  std::promise<std::optional<std::string>> answer;
  // Taken before the request, so the measured time cannot come out shorter than the timeout
  // itself.
  auto start = std::chrono::steady_clock::now();
  // This handler is gone before the answer comes: the pending reply is held by the delegate and
  // does not need it. A second answer would throw, as a promise can be set only once.
  KeltoXPCHandler(delegate, ext, PeerRole::autofillExtension).requestItems([&](auto t) { answer.set_value(t); });
  auto future = answer.get_future();
  // The ten-second bound makes a lost reply fail the test instead of hanging it.
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), std::nullopt);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 5s);
  // Two seconds of slack allow for a slow machine.
  EXPECT_LT(took, 7s);
}

}  // namespace
}  // namespace kelto_service
