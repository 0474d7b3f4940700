// The host bridge's per-call logic, through the seam: the test decides when the reply, a proxy
// error, a failed cast or the 10-second limit come, and in which order.
#include "AutoFillEngine/host_app_bridge.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include <thread>

#include "AutoFillEngine/bridge_mappings.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/fake_service_connection.h"
#include "AutoFillEngine/test_support.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {
namespace {

using testing::FakeServiceConnection;
using testing::FakeServiceConnector;
using testing::errorOf;
using testing::Outcome;

// The first log line of a call that gets as far as opening a connection. A combined identifier
// that is refused beforehand logs nothing.
const std::string kOpening = "[XPC] Opening connection with machServiceName: com.murvanekelto.desktop.xpcservice";

// The default domain is the one getHostState checks, so a test that passes just a code varies the
// code alone.
foundation::NSError xpcError(std::int64_t code, std::string text = "the connection ended",
                             std::string domain = "NSCocoaErrorDomain") {
  return foundation::NSError(std::move(domain), code, {{"NSLocalizedDescription", std::move(text)}});
}

// One bridge over fake connections, on a test io_context and a manual clock.
class BridgeTest : public ::testing::Test {
 protected:
  // Starts the call and runs whatever is ready. On return the call has either sent its message and
  // is waiting for the test to act, or has already ended, as with a refused identifier, a failed
  // cast or the autofill notification.
  template <class T>
  Outcome<T> start(asio::awaitable<T> work) {
    Outcome<T> out;
    testing::spawn(io_, std::move(work), out);
    dispatch::run_ready(io_);
    return out;
  }
  template <class T>
  void settle(Outcome<T>& out) {
    (void)out;
    dispatch::run_ready(io_);
  }
  // The newest connection, so a test with several calls must fetch it before it starts the next
  // one.
  std::shared_ptr<FakeServiceConnection> connection() { return connector_->last(); }
  std::vector<std::string> log() { return capture_.sink().messages("xpc-extension"); }

  oslog::ScopedCapture capture_;
  asio::io_context io_;
  dispatch::ManualClock clock_;
  std::shared_ptr<FakeServiceConnector> connector_ = std::make_shared<FakeServiceConnector>();
  // Declared last because its initializer uses clock_ and connector_. The bridge keeps a reference
  // to the clock, and members are destroyed in reverse order, so the clock outlives it.
  HostAppBridge bridge_{clock_, HostAppBridge::kReplyTimeLimit, connector_};
};

TEST_F(BridgeTest, AReplyEndsTheCallAndClosesTheConnection) {
  Outcome<HostAppState> out;
  testing::spawn(io_, bridge_.getHostState(), out);
  dispatch::run_ready(io_);
  auto c = connection();
  ASSERT_TRUE(c);
  // The order matters: the handlers are set and the connection resumed before the proxy is asked
  // for, and the message goes out through that proxy.
  EXPECT_EQ(c->events(), (std::vector<std::string>{"resume", "proxy", "send getHostState"}));
  EXPECT_FALSE(out.done);
  // The held reply claims the call and invalidates the connection at once. The waiting coroutine
  // gets its value when the io_context runs next.
  c->hostStateReply(true, false, true);
  dispatch::run_ready(io_);
  ASSERT_TRUE(out.done);
  auto state = out.get();
  EXPECT_TRUE(state.isRunning);
  EXPECT_FALSE(state.isUnlocked);
  EXPECT_TRUE(state.passkeysDisabled);
  EXPECT_TRUE(c->invalidated());
  // The closing line depends on how the call was claimed. A reply claims it as normal, so the
  // invalidation handler writes "closed" and not "invalidated unexpectedly".
  EXPECT_EQ(log(), (std::vector<std::string>{kOpening, "[XPC] Connection closed"}));
  // A proxy error after the reply is logged, and changes nothing else.
  c->proxyError(xpcError(4099, "late"));
  EXPECT_EQ(log().back(), "[XPC] Proxy error: late");
  EXPECT_EQ(c->events().back(), "invalidate");
  clock_.advance(std::chrono::seconds(60));
  dispatch::run_ready(io_);
  // The three lines are the opening, the normal close and the late proxy error.
  EXPECT_EQ(log().size(), 3u);  // the limit's timer was cancelled
}

TEST_F(BridgeTest, WhicheverPathComesFirstEndsTheCallAndTheOthersAreDropped) {
  // `first` triggers the path that should win, and `log` holds the lines expected up to the moment
  // the call ends. The late events that follow are the same for each case.
  struct Case {
    const char* name;
    std::function<void(FakeServiceConnection&, dispatch::ManualClock&)> first;
    std::string expectedError;  // the first path's outcome for requestLoginItems
    std::vector<std::string> log;
  };
  const Case kCases[] = {
      {"a proxy error, then the reply",
       [](FakeServiceConnection& c, dispatch::ManualClock&) { c.proxyError(xpcError(4102, "refused")); },
       "refused", {kOpening, "[XPC] Proxy error: refused", "[XPC] Connection invalidated unexpectedly"}},
      {"the time limit, then the reply",
       [](FakeServiceConnection&, dispatch::ManualClock& clock) { clock.advance(std::chrono::seconds(10)); },
       "No reply from com.murvanekelto.desktop.xpcservice within 10 seconds.",
       {kOpening, "[XPC] No reply within 10 seconds", "[XPC] Connection invalidated unexpectedly"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    capture_.sink().clear();
    Outcome<std::vector<Core::BridgedLogin>> out;
    testing::spawn(io_, bridge_.requestLoginItems(), out);
    // Running the ready work first arms the timer and hands the reply to the fake, so each
    // competing path is in place before one of them is chosen.
    dispatch::run_ready(io_);
    auto connection = this->connection();
    c.first(*connection, clock_);
    dispatch::run_ready(io_);
    ASSERT_TRUE(out.done);
    auto error = errorOf<foundation::NSError>(out.error);
    EXPECT_EQ(error.localizedDescription(), c.expectedError);
    EXPECT_TRUE(connection->invalidated());
    connection->textReply("[]");  // late: dropped
    connection->proxyError(xpcError(4099, "later"));
    dispatch::run_ready(io_);
    // The proxy's handler logs before it tries to claim the call, so a late error adds one line
    // even though it changes no outcome. A late reply fails the claim first and leaves no trace.
    auto expected = c.log;
    expected.push_back("[XPC] Proxy error: later");
    EXPECT_EQ(log(), expected);
    // Whichever path won, no timer is left: after the proxy error the coroutine cancels it while
    // unwinding, and in the other case it has already fired.
    EXPECT_EQ(clock_.pendingCount(), 0u);
  }
}

TEST_F(BridgeTest, TheTimeLimitFallsAtTenSecondsOnEachWaitingCall) {
  // requestLoginItems meets its limit in the case table above. The other four calls that wait for
  // a reply are here, running side by side on one clock.
  Outcome<HostAppState> state = start(bridge_.getHostState());
  Outcome<Core::BridgedCredentials> credentials = start(bridge_.requestCredentials("s::i"));
  Outcome<std::optional<std::vector<std::uint8_t>>> icon = start(bridge_.getFavIcon("s", "i"));
  Outcome<bool> passkey = start(bridge_.notifyPasskeyCreated("s", "i", Core::Passkey{}));
  // 9999 ms is one short of the limit, so these two steps pin the boundary: nothing has ended at
  // 9.999 s, and the four calls have ended at 10 s.
  clock_.advance(std::chrono::milliseconds(9999));
  dispatch::run_ready(io_);
  EXPECT_FALSE(state.done || credentials.done || icon.done || passkey.done);
  clock_.advance(std::chrono::milliseconds(1));
  dispatch::run_ready(io_);
  ASSERT_TRUE(state.done && credentials.done && icon.done && passkey.done);
  auto answered = state.get();  // the host state reads "not running"
  EXPECT_FALSE(answered.isRunning || answered.isUnlocked || answered.passkeysDisabled);
  for (auto* error : {&credentials.error, &icon.error, &passkey.error}) {
    auto e = errorOf<foundation::NSError>(*error);
    EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(e.code(), 4097);
  }
  // The host state call is included: its caller gets an ordinary answer, but its connection must
  // be closed as well.
  for (const auto& c : connector_->opened()) {
    EXPECT_TRUE(c->invalidated());
  }
}

TEST_F(BridgeTest, AFailedCastEndsTheCallWithoutSendingAnything) {
  // The connector applies this to a new connection before the bridge sees it, so the very first
  // request for a proxy already yields none.
  connector_->configure = [](FakeServiceConnection& c) { c.castFails = true; };
  auto out = start(bridge_.getHostState());
  ASSERT_TRUE(out.done);
  // getHostState turns only connection errors into "not running". A failed cast is a different
  // type of error and passes through to the caller.
  EXPECT_EQ(errorOf<AutoFillError>(out.error), AutoFillError::xpcProtocolCastFailed());
  // No send is recorded, and the call returns before the timer would be armed. It ends during
  // start(), without a reply or a move of the clock.
  EXPECT_EQ(connection()->events(), (std::vector<std::string>{"resume", "proxy", "invalidate"}));
  EXPECT_EQ(log(), (std::vector<std::string>{kOpening, "[XPC] Protocol cast failed",
                                             "[XPC] Connection invalidated unexpectedly"}));
}

TEST_F(BridgeTest, HostStateReadsAGoneConnectionAsNotRunning) {
  struct Case {
    foundation::NSError error;
    bool thrown;
  };
  // Both the domain and the code have to match. 4097 and 4099 in the default domain read as not
  // running, another code is thrown, and so is 4099 from another domain.
  const Case kCases[] = {
      {xpcError(4097), false},
      {xpcError(4099), false},
      {xpcError(4102), true},
      {xpcError(4099, "x", "OtherDomain"), true},
  };
  for (const auto& c : kCases) {
    auto out = start(bridge_.getHostState());
    connection()->proxyError(c.error);
    dispatch::run_ready(io_);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.error != nullptr, c.thrown) << c.error.domain() << " " << c.error.code();
    if (!c.thrown) {
      EXPECT_FALSE(out.value->isRunning);
    }
  }
}

TEST_F(BridgeTest, CombinedIdentifiersSplitAtEachSeparatorFromTheLeft) {
  // `sent` holds the two parts expected in the message, or nothing when the identifier must be
  // refused before a connection is opened.
  struct Case {
    const char* combinedId;
    std::optional<std::pair<std::string, std::string>> sent;
  };
  // Exactly two parts are needed, and empty ones count: "::" gives two empty texts and is sent. In
  // "a:::b" the leftmost separator wins and leaves ":b". "a::b::c" and "::::" give three parts,
  // and "a:b" has no separator, so these are refused.
  const Case kCases[] = {
      {"share::item", std::pair<std::string, std::string>{"share", "item"}},
      {"::", std::pair<std::string, std::string>{"", ""}},
      {"a:::b", std::pair<std::string, std::string>{"a", ":b"}},
      {"a::b::c", std::nullopt},
      {"a:b", std::nullopt},
      {"::::", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    capture_.sink().clear();
    // The connector keeps the connections of earlier cases, so a refusal is shown by an unchanged
    // count and not by an empty list.
    std::size_t opened = connector_->opened().size();
    auto out = start(bridge_.requestCredentials(c.combinedId));
    if (!c.sent) {
      ASSERT_TRUE(out.done) << c.combinedId;
      EXPECT_EQ(errorOf<AutoFillError>(out.error), AutoFillError::unknownCombinedId(c.combinedId));
      EXPECT_EQ(connector_->opened().size(), opened) << "no connection for " << c.combinedId;
      EXPECT_TRUE(log().empty()) << c.combinedId;
      continue;
    }
    EXPECT_EQ(connection()->sentShareId, c.sent->first) << c.combinedId;
    EXPECT_EQ(connection()->sentItemId, c.sent->second) << c.combinedId;
    // A reply without text ends the call, and the resulting error carries the two parts back, even
    // when they are empty.
    connection()->textReply(std::nullopt);
    dispatch::run_ready(io_);
    EXPECT_EQ(errorOf<AutoFillError>(out.error), AutoFillError::credentialsNotFound(c.sent->first, c.sent->second));
  }
}

TEST_F(BridgeTest, RepliesAreMappedOnTheReplyPath) {
  auto items = start(bridge_.requestLoginItems());
  connection()->textReply(R"([{"shareId":"s","itemId":"i","title":"T","emailOrUsername":"u","hasTotp":false,)"
                          R"("shared":false,"autofillUrls":[{"url":"https://example.com","mode":9}],"passkeys":[],)"
                          R"("createTime":1,"modifyTime":2,"lastUseTime":0}])");
  dispatch::run_ready(io_);
  ASSERT_EQ(items.get().size(), 1u);
  // The mode arrives as the number that was sent, 9, without being checked against a known set.
  EXPECT_EQ(items.get()[0].autofillUrls[0].mode, 9);

  auto bad = start(bridge_.requestLoginItems());
  // An entry with just one of its keys fails to decode. This is a second call, so connection() now
  // gives the newer fake.
  connection()->textReply(R"([{"shareId":"s"}])");
  dispatch::run_ready(io_);
  EXPECT_THROW(bad.get(), CoreError<Core::DecodingError>);
  // The decoding error reaches the caller; the log shows no reply text.
  for (const auto& line : log()) EXPECT_EQ(line.find("shareId"), std::string::npos) << line;

  auto icon = start(bridge_.getFavIcon("s", "i"));
  connection()->textReply("data:image/png;base64,AAE=");
  dispatch::run_ready(io_);
  EXPECT_EQ(icon.get(), (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(BridgeTest, TheAutofillNotificationCompletesOnceHandedOver) {
  auto out = start(bridge_.notifyItemAutofilled("s", "i", std::nullopt));
  // The call is claimed before it starts and completed right after the send, in the same step, so
  // start() already sees it done although no reply was given.
  ASSERT_TRUE(out.done);
  EXPECT_FALSE(out.error);
  auto c = connection();
  EXPECT_EQ(c->events(), (std::vector<std::string>{"resume", "proxy", "send notifyItemAutofilled", "invalidate"}));
  EXPECT_EQ(c->sentUrl, std::nullopt);
  EXPECT_EQ(clock_.pendingCount(), 0u);  // no limit: nothing to wait for
  // The service could not be reached: only the log shows it, and the close was normal.
  c->proxyError(xpcError(4099, "no service"));
  // The fake runs the invalidation handler inside invalidate(), so "closed" is written before the
  // test raises the proxy error. On the real transport the two lines can come in either order.
  EXPECT_EQ(log(), (std::vector<std::string>{kOpening, "[XPC] Connection closed", "[XPC] Proxy error: no service"}));
}

TEST_F(BridgeTest, ThePasskeyNotificationSendsItsTwelveTexts) {
  // Ten texts here, plus the share and item identifiers, make the twelve. The last is empty and
  // must still arrive, which the comparison of the whole value checks.
  Core::Passkey passkey{"k", "Y29udGVudA==", "example.com", "example.com", "Example", "ada", "Ada", "dWlk", "Y2lk", ""};
  auto out = start(bridge_.notifyPasskeyCreated("s", "i", passkey));
  auto c = connection();
  EXPECT_EQ(c->sentShareId, "s");
  EXPECT_EQ(c->sentItemId, "i");
  EXPECT_EQ(c->sentPasskey, passkey);
  // False is an ordinary answer from the host, so it reaches the caller as a value and not as an
  // error.
  c->flagReply(false);
  dispatch::run_ready(io_);
  EXPECT_FALSE(out.get());
}

TEST_F(BridgeTest, ACancelledCallerEndsTheCall) {
  asio::cancellation_signal signal;
  Outcome<HostAppState> out;
  // Spawned by hand because the completion handler has to be bound to the signal's slot. The
  // signal and the outcome are declared first, so both outlive the work that uses them.
  asio::co_spawn(io_, bridge_.getHostState(), asio::bind_cancellation_slot(signal.slot(), [&out](std::exception_ptr e, HostAppState) {
                   out.done = true;
                   out.error = e;
                 }));
  dispatch::run_ready(io_);
  // Cancelling makes the wait throw. The bridge then claims the call as failed, invalidates the
  // connection and throws on, and getHostState does not read this as "not running".
  signal.emit(asio::cancellation_type::terminal);
  dispatch::run_ready(io_);
  ASSERT_TRUE(out.done);
  EXPECT_TRUE(out.error);
  EXPECT_TRUE(connection()->invalidated());
  connection()->hostStateReply(true, true, false);  // dropped
  EXPECT_EQ(log().back(), "[XPC] Connection invalidated unexpectedly");
}

TEST_F(BridgeTest, RacingPathsResumeTheCallerExactlyOnce) {
  // Run under ThreadSanitizer to see the claim's lock at work.
  for (int round = 0; round < 200; ++round) {
    // start() leaves the call waiting with its reply and its proxy error handler both held by the
    // fake, so the two threads begin from the same state.
    auto out = start(bridge_.getHostState());
    auto c = connection();
    std::thread reply([&] { c->hostStateReply(true, true, false); });
    std::thread error([&] { c->proxyError(xpcError(4102)); });
    // Both threads are joined before the io_context runs, so the loser has also finished by the
    // time the outcome and the events are read.
    reply.join();
    error.join();
    dispatch::run_ready(io_);
    ASSERT_TRUE(out.done);
    auto events = c->events();
    // The path that loses the claim returns before it reaches invalidate(). The coroutine's own
    // clean-up finds the call claimed too, so one invalidation is left whichever thread wins.
    EXPECT_EQ(std::count(events.begin(), events.end(), "invalidate"), 1) << round;
  }
}

TEST(BridgeMappings, ItemsCredentialsAndIcons) {
  // A reply without text and an empty array both mean no logins. An object in place of the array
  // is an error.
  EXPECT_TRUE(mapLoginItems(std::nullopt).empty());
  EXPECT_TRUE(mapLoginItems("[]").empty());
  EXPECT_THROW(mapLoginItems("{}"), CoreError<Core::DecodingError>);
  EXPECT_THROW(mapLoginItems(R"([{"shareId": 5}])"), CoreError<Core::DecodingError>);
  try {
    // Apart from the byte ff, which is never valid in UTF-8, this is an array of one text, which
    // would not decode as logins either. Getting the UTF-8 error shows that the encoding is
    // checked first.
    mapLoginItems(std::string("[\"\xff\"]"));
    FAIL();
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::notUTF8String("requestLoginItems()"));
  }
  try {
    // The byte c3 opens a two-byte sequence, and "(" cannot continue it.
    mapCredentials("s", "i", std::string("\xc3("));
    FAIL();
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::notUTF8String("requestCredentials(combinedId:)"));
  }
  EXPECT_EQ(mapCredentials("s", "i", R"({"password":"p","totpUri":"","passkeys":[]})").password, "p");

  // `icon` is compared when the mapping succeeds. With `fails` set, the mapping must throw and
  // `icon` is ignored.
  struct Case {
    std::optional<std::string> reply;
    std::optional<std::vector<std::uint8_t>> icon;
    bool fails = false;
  };
  // What follows the first ";base64," must be strict Base64. AAE= gives the bytes 0 and 1, while
  // missing padding, a space inside or a newline at the end makes the mapping fail, and so does a
  // text without the marker.
  const Case kCases[] = {
      {std::nullopt, std::nullopt},
      {"data:image/png;base64,", std::vector<std::uint8_t>{}},  // empty bytes, not none
      {"data:image/png;base64,AAE=", std::vector<std::uint8_t>{0, 1}},
      {"anything;base64,AAE=", std::vector<std::uint8_t>{0, 1}},  // before the marker is not checked
      {";base64,;base64,", std::nullopt, true},                  // the first marker counts
      {"data:image/png,AAE=", std::nullopt, true},
      {"data:image/png;base64,AAE", std::nullopt, true},
      {"data:image/png;base64,AA E=", std::nullopt, true},
      {"data:image/png;base64,AAE=\n", std::nullopt, true},
  };
  for (const auto& c : kCases) {
    const std::string name = c.reply.value_or("(none)");
    if (c.fails) {
      try {
        mapFavIcon("s", "i", c.reply);
        // Records the failure and carries on, so one wrong case does not hide the ones after it.
        ADD_FAILURE() << name;
      } catch (const AutoFillError& e) {
        EXPECT_EQ(e, AutoFillError::failedToParseBase64ImageUrl("s", "i")) << name;
      }
    } else {
      EXPECT_EQ(mapFavIcon("s", "i", c.reply), c.icon) << name;
    }
  }
}

}  // namespace
}  // namespace AutoFillEngine
