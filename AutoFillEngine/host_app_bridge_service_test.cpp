// The host bridge against a relay service inside this test program, which is signed as the
// service: what the transport really produces for each reply, refusal, absence, vanishing and
// silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/fake_relay_service.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/test_support.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {
namespace {

using testing::FakeRelayService;
using testing::errorOf;
using testing::Outcome;
using Script = FakeRelayService::Script;

// One login in the JSON form the host's item reply uses. The mapping test joins two of these
// inside brackets to make an array reply, and the title "Mail" later serves as a marker that must
// not turn up in the log.
const std::string kLogin =
    R"({"shareId":"s","itemId":"i","title":"Mail","emailOrUsername":"ada","hasTotp":true,"shared":false,)"
    R"("autofillUrls":[{"url":"https://mail.example.com","mode":0}],"passkeys":[],"createTime":1,"modifyTime":2,"lastUseTime":3})";

// Each test gets a fresh log capture and a bridge built with its default arguments: the system
// clock, the ten-second limit and the real relay connector. Tests that need another limit or clock
// build their own bridge.
class BridgeServiceTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the runtime directory is settled before a service
  // starts or a bridge connects.
  static void SetUpTestSuite() { xpc::testing::usePrivateRuntimeDirectory(); }

  // Runs `work` on this thread's io_context until it ends.
  template <class T>
  Outcome<T> run(asio::awaitable<T> work) {
    // The context is local to one call. io.run() blocks until no work is left, and the spawned
    // work writes its result into `out`, so the outcome can be read as soon as this returns.
    asio::io_context io;
    Outcome<T> out;
    testing::spawn(io, std::move(work), out);
    io.run();
    return out;
  }
  std::vector<std::string> log() { return capture_.sink().messages("xpc-extension"); }
  // The log's lines once the connection's invalidation handler has written its line.
  std::vector<std::string> logOnceClosed() {
    // The call can return before the transport has run the invalidation handler, so the log is
    // polled: up to 1000 tries with 2 ms between them, roughly two seconds. The opening line
    // starts "[XPC] Opening" and does not match the prefix. After the last try the log is returned
    // as it stands, and the test's own checks fail instead of hanging.
    for (int i = 0; i < 1000; ++i) {
      auto lines = log();
      if (!lines.empty() && lines.back().starts_with("[XPC] Connection ")) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return log();
  }

  oslog::ScopedCapture capture_;
  HostAppBridge bridge_;
};

TEST_F(BridgeServiceTest, EveryMappingOnRealReplies) {
  // The handlers choose their answer from the arguments, so one running service can give a good
  // reply, a reply without text and a malformed one, depending on the share identifier or the
  // passkey's keyId.
  Script script;
  script.getHostState = [](Core::HostStateReply reply) { reply(true, false, true); };
  script.requestItems = [](Core::TextReply reply) { reply("[" + kLogin + "," + kLogin + "]"); };
  script.requestCredentials = [](std::string shareId, std::string, Core::TextReply reply) {
    if (shareId == "none") return reply(std::nullopt);
    // Valid JSON with a number where a text is expected, so the failure comes from decoding the
    // field and not from parsing.
    if (shareId == "bad") return reply(R"({"password": 1})");
    reply(R"({"password":"pw","totpUri":"","passkeys":[]})");
  };
  script.requestItemIcon = [](std::string shareId, std::string, Core::TextReply reply) {
    if (shareId == "none") return reply(std::nullopt);
    // This lacks the ";base64," marker, so the mapping rejects it, while the good reply below
    // carries AAEC, which is the bytes 0, 1, 2.
    if (shareId == "bad") return reply("data:image/png,AAE=");
    reply("data:image/png;base64,AAEC");
  };
  script.notifyPasskeyCreated = [](std::string, std::string, Core::Passkey passkey, Core::FlagReply reply) {
    reply(passkey.keyId == "accepted");
  };
  auto service = FakeRelayService::start(script);

  auto state = run(bridge_.getHostState()).get();
  EXPECT_TRUE(state.isRunning);
  EXPECT_FALSE(state.isUnlocked);
  EXPECT_TRUE(state.passkeysDisabled);
  auto logins = run(bridge_.requestLoginItems()).get();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].title, "Mail");
  EXPECT_EQ(run(bridge_.requestCredentials("s::i")).get().password, "pw");
  EXPECT_EQ(errorOf<AutoFillError>(run(bridge_.requestCredentials("none::i")).error),
            AutoFillError::credentialsNotFound("none", "i"));
  // The reply path claims the call before it maps the text, so a mapping error is passed to the
  // waiting caller as an exception, and the connection still counts as normally closed.
  EXPECT_THROW(run(bridge_.requestCredentials("bad::i")).get(), CoreError<Core::DecodingError>);
  EXPECT_EQ(run(bridge_.getFavIcon("s", "i")).get(), (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(run(bridge_.getFavIcon("none", "i")).get(), std::nullopt);
  EXPECT_EQ(errorOf<AutoFillError>(run(bridge_.getFavIcon("bad", "i")).error),
            AutoFillError::failedToParseBase64ImageUrl("bad", "i"));
  Core::Passkey passkey;
  passkey.keyId = "accepted";
  EXPECT_TRUE(run(bridge_.notifyPasskeyCreated("s", "i", passkey)).get());
  passkey.keyId = "other";
  EXPECT_FALSE(run(bridge_.notifyPasskeyCreated("s", "i", passkey)).get());
  EXPECT_FALSE(run(bridge_.notifyItemAutofilled("s", "i", std::nullopt)).error);
  // The autofill notification returns without waiting for the service, so its arrival has to be
  // awaited here. A missing URL is recorded as <nil>.
  EXPECT_TRUE(service->events.waitFor([](const auto& e) {
    return std::find(e.begin(), e.end(), "notifyItemAutofilled s i <nil>") != e.end();
  }));
  EXPECT_TRUE(service->events.waitFor([](const auto& e) {
    return std::find(e.begin(), e.end(), "requestCredentials s i") != e.end();
  }));
  // No reply text reaches the log; each call opened and closed its own connection.
  for (const auto& line : logOnceClosed()) {
    EXPECT_EQ(line.find("pw"), std::string::npos) << line;
    EXPECT_EQ(line.find("Mail"), std::string::npos) << line;
  }
  const auto lines = log();
  // One opening per call: one for the host state, one for the items, three for credentials, three
  // for icons, two for passkeys and one for the autofill notification make 11.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "[XPC] Opening connection with machServiceName: com.murvanekelto.desktop.xpcservice"),
            11);
}

TEST_F(BridgeServiceTest, ARefusingOrAbsentServiceReadsAsNotRunning) {
  // The refusing round comes first. The service pointer belongs to the loop body, so the absent
  // round starts without one.
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "refusing" : "absent");
    capture_.sink().clear();
    std::shared_ptr<FakeRelayService> service;
    if (present) service = FakeRelayService::start({}, /*accept=*/false);
    auto state = run(bridge_.getHostState()).get();
    EXPECT_FALSE(state.isRunning || state.isUnlocked || state.passkeysDisabled);
    auto items = run(bridge_.requestLoginItems());
    // The same failure that getHostState turns into all-false flags is thrown by the other calls,
    // here with code 4099.
    EXPECT_EQ(errorOf<foundation::NSError>(items.error).code(), 4099);
    auto lines = logOnceClosed();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[XPC] Connection invalidated unexpectedly"), lines.end());
  }
}

TEST_F(BridgeServiceTest, AServiceVanishingMidCallReadsAsNotRunning) {
  // Declared before the script because the handlers capture it by reference. It is filled by
  // start() below, before a call can make a handler run.
  std::shared_ptr<FakeRelayService> service;
  Script script;
  script.getHostState = [&service](Core::HostStateReply) { service->dropConnections(); };
  script.requestItems = [&service](Core::TextReply) { service->dropConnections(); };
  service = FakeRelayService::start(script);
  auto state = run(bridge_.getHostState()).get();
  EXPECT_FALSE(state.isRunning);
  auto items = run(bridge_.requestLoginItems());
  // The connection was accepted and then lost during the call, which gives 4097, where a refused
  // or absent service gives 4099. getHostState reads both as not running.
  EXPECT_EQ(errorOf<foundation::NSError>(items.error).code(), 4097);
  auto lines = logOnceClosed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[XPC] Connection interrupted"), lines.end());
}

TEST_F(BridgeServiceTest, TheAutofillNotificationsLateErrorIsOnlyLogged) {
  auto out = run(bridge_.notifyItemAutofilled("s", "i", std::string("https://example.com")));  // no service
  EXPECT_FALSE(out.error);
  // The transport may report the absent service before or after the message is handed over, so
  // the two lines come in either order.
  auto proxyError = [](const std::string& line) { return line.starts_with("[XPC] Proxy error: "); };
  std::vector<std::string> lines;
  // Both lines must be present before the checks start, so the loop waits for the pair and not for
  // whichever comes last.
  for (int i = 0; i < 1000; ++i) {
    lines = log();
    if (std::ranges::any_of(lines, proxyError) && std::ranges::count(lines, "[XPC] Connection closed") == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(std::ranges::any_of(lines, proxyError)) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::ranges::count(lines, "[XPC] Connection closed"), 1) << ::testing::PrintToString(lines);
  // The call is claimed as normal before the connection is resumed, so a later proxy error cannot
  // turn its closing line into an unexpected one.
  EXPECT_EQ(std::ranges::count(lines, "[XPC] Connection invalidated unexpectedly"), 0);
}

TEST_F(BridgeServiceTest, EachWaitingCallEndsAtTheLimitOfAManualClock) {
  auto service = FakeRelayService::start({});  // answers nothing
  dispatch::ManualClock clock;
  HostAppBridge bridge(clock);
  asio::io_context io;
  Outcome<HostAppState> state;
  Outcome<std::vector<Core::BridgedLogin>> items;
  Outcome<Core::BridgedCredentials> credentials;
  Outcome<std::optional<std::vector<std::uint8_t>>> icon;
  Outcome<bool> passkey;
  testing::spawn(io, bridge.getHostState(), state);
  testing::spawn(io, bridge.requestLoginItems(), items);
  testing::spawn(io, bridge.requestCredentials("s::i"), credentials);
  testing::spawn(io, bridge.getFavIcon("s", "i"), icon);
  testing::spawn(io, bridge.notifyPasskeyCreated("s", "i", Core::Passkey{}), passkey);
  dispatch::run_ready(io);
  // Each call arms its timer before it sends its message, so ten events mean that five timers are
  // already waiting on the manual clock.
  ASSERT_TRUE(service->events.waitFor([](const auto& e) { return e.size() >= 10; }));  // five accepted, five messages
  clock.advance(std::chrono::milliseconds(9999));
  dispatch::run_ready(io);
  EXPECT_FALSE(state.done || items.done || credentials.done || icon.done || passkey.done);
  // This completes 10000 ms, exactly the limit. The loop below then runs handlers one by one until
  // the five outcomes are set.
  clock.advance(std::chrono::milliseconds(1));
  while (!(state.done && items.done && credentials.done && icon.done && passkey.done)) io.run_one();
  EXPECT_FALSE(state.get().isRunning);
  for (auto* error : {&items.error, &credentials.error, &icon.error, &passkey.error}) {
    auto e = errorOf<foundation::NSError>(*error);
    EXPECT_EQ(e.code(), 4097);
    EXPECT_EQ(e.localizedDescription(), "No reply from com.murvanekelto.desktop.xpcservice within 10 seconds.");
  }
  auto lines = log();
  // The count includes the host state call: its limit is logged like the others, although its
  // caller sees flags and no error.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[XPC] No reply within 10 seconds"), 5);
}

TEST_F(BridgeServiceTest, TheLimitOnTheSystemClock) {
  auto service = FakeRelayService::start({});
  // The limit is printed in its shortest form, so 0.05 reads "0.05" and the default 10.0 reads
  // "10".
  HostAppBridge bridge(dispatch::system_clock(), 0.05);
  auto start = std::chrono::steady_clock::now();
  auto out = run(bridge.requestLoginItems());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(errorOf<foundation::NSError>(out.error).localizedDescription(),
            "No reply from com.murvanekelto.desktop.xpcservice within 0.05 seconds.");
  EXPECT_GE(took, std::chrono::milliseconds(50));
  // The upper bound lies well under the default ten seconds, so the test fails if the bridge
  // ignores the limit it was given.
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace AutoFillEngine
