// A password request through the real relay: HandleCredentialRequest and perform, as the
// coordinator runs them without user interaction, against one bare requestCredentials on a new
// xpc::Connection pinning the same requirement, decoded with Core::decodeBridgedCredentials.
// Same processes (KeltoXPCService and kelto-reference-host), same item, same run; goal: at
// most 1.5x. A passkey assertion of a stored passkey is reported beside it. The program is
// signed as the extension so that the service admits it. Log lines go nowhere (KELTO_LOG=none).
#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "AutoFillEngine/context_completion.h"
#include "AutoFillEngine/request_use_cases.h"
#include "Core/protocols.h"
#include "Core/service_identity.h"
#include "bench/support/alternating_rounds.h"
#include "bench/support/child_process.h"
#include "common/encoding/base64.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

namespace {

namespace AS = authentication_services;
using namespace AutoFillEngine;

// Ends requests and counts them; handlers are called at once.
class CountingContext final : public AS::ASCredentialProviderExtensionContext {
 public:
  // Counts as completed when a credential object arrived; a null one counts as failed.
  void completeRequestWithSelectedCredential(std::shared_ptr<const AS::ASPasswordCredential> c, CompletionHandler h) override {
    ended(c != nullptr, h);
  }
  void completeAssertionRequestWithSelectedPasskeyCredential(std::shared_ptr<const AS::ASPasskeyAssertionCredential> c,
                                                             CompletionHandler h) override {
    // An assertion without signature bytes counts as failed, so a request that ends early with an
    // empty result cannot pass for a finished one.
    ended(c && !c->signature.empty(), h);
  }
  // The fixture makes only password and assertion requests, so an ending through this method, or
  // through the one-time-code one below, is counted as failed.
  void completeRegistrationRequestWithSelectedPasskeyCredential(std::shared_ptr<const AS::ASPasskeyRegistrationCredential>,
                                                                CompletionHandler h) override {
    ended(false, h);
  }
  void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const AS::ASOneTimeCodeCredential>,
                                                        CompletionHandler h) override {
    ended(false, h);
  }
  void cancelRequestWithError(const foundation::NSError&) override { ended(false, {}); }
  // `failed` is also raised from outside, by engineRequest on an exception and by bareRequest on a
  // missing or undecodable reply. `completed` counts engine requests alone, so the two do not add
  // up to the engine's requests.
  int completed = 0, failed = 0;

 private:
  void ended(bool ok, const CompletionHandler& handler) {
    (ok ? completed : failed)++;
    // cancelRequestWithError passes an empty handler, hence the test.
    if (handler) handler(true);
  }
};

// Owns the two child processes and holds what each timed request reuses: one bridge, one use case,
// one context and two prepared requests. Members are initialised in declaration order, so `bridge`
// has to stay above `useCase`, which takes it.
struct Fixture {
  pid_t service = -1, host = -1;
  std::shared_ptr<HostAppBridge> bridge = std::make_shared<HostAppBridge>();
  std::shared_ptr<HandleCredentialRequest> useCase = std::make_shared<HandleCredentialRequest>(
      bridge, std::make_shared<CalculateTotpToken>(std::make_shared<mobile::TotpTokenGenerator>()),
      std::make_shared<ResolvePasskeyChallenge>());
  std::shared_ptr<CountingContext> context = std::make_shared<CountingContext>();
  CredentialRequest password, assertion;

  // The order matters: the passkey is made first, the vault file holding it is written next, then
  // the service is started, and last the host, which gets the file's path.
  Fixture() {
    // A vault with the demo's Mail login and a login holding a passkey made here.
    auto identity = std::make_shared<AS::ASPasskeyCredentialIdentity>("shop.example.org", "ada", AS::Bytes{},
                                                                      AS::Bytes{1, 2}, std::nullopt);
    // The passkey is created in this process so that its key can be stored in the vault and its
    // credentialId named in the assertion request below.
    auto created = CreatePasskey().execute(AS::ASPasskeyCredentialRequest(
        identity, AS::Bytes(32, 1), "preferred", {-7}, std::nullopt, AS::ASCredentialRequestType::passkeyRegistration));
    std::ifstream in(KELTO_DEMO_VAULT);
    auto vault = nlohmann::json::parse(in);
    // This is a copy of the second item; the changes reach the vault only through the assignment
    // back below.
    auto shop = vault["items"][1];
    shop["credentials"]["passkeys"] = nlohmann::json::array(
        {{{"keyId", created.keyId}, {"rpId", "shop.example.org"}, {"userName", "ada"},
          {"userHandle", encoding::base64_encode(*created.userHandle)},
          {"credentialId", encoding::base64_encode(created.credentialId)}, {"content", encoding::base64_encode(created.passkey)}}});
    vault["items"][1] = shop;
    (void)xpc::runtimeDirectory();  // creates the private directory
    // std::string must not be built from a null pointer, so KELTO_RUNTIME_DIR has to be set by
    // now. That is why main calls usePrivateRuntimeDirectory before its first use of fixture().
    const std::string path = std::string(::getenv("KELTO_RUNTIME_DIR")) + "/bench-vault.json";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the host is started with its path.
    std::ofstream(path) << vault.dump();

    const AS::ASCredentialServiceIdentifier site{"https://mail.example.com", AS::ASCredentialServiceIdentifier::IdentifierType::URL};
    // The record identifier joins share and item with "::"; bareMail passes the same two parts
    // separately and so asks for the same item.
    password = std::make_shared<AS::ASPasswordCredentialRequest>(
        std::make_shared<AS::ASPasswordCredentialIdentity>(site, "ada@example.com", "share-personal::item-mail"));
    assertion = std::make_shared<AS::ASPasskeyCredentialRequest>(
        std::make_shared<AS::ASPasskeyCredentialIdentity>("shop.example.org", "ada", created.credentialId, AS::Bytes{},
                                                          "share-personal::item-shop"),
        AS::Bytes(32, 2), "preferred", std::vector<std::int64_t>{});

    service = benchsupport::spawn(KELTO_SERVICE, {}, {}, /*quiet=*/true);
    auto socket = *xpc::socketPathForService(Core::kXPCServiceName);
    // Waits at most about 2 s (400 times 5 ms) for the socket. Running out of tries is not
    // reported here; main finds out through hostReady.
    for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) ::usleep(5000);
    host = benchsupport::spawn(KELTO_REFERENCE_HOST, {"--vault", path}, {}, /*quiet=*/true);  // a line per request
  }
  // Runs when the function-local static is destroyed at exit, so main's early return also stops
  // both children.
  ~Fixture() {
    benchsupport::stop(host);
    benchsupport::stop(service);
  }
  // Asks for the host's state up to 200 times, 20 ms apart, so it gives up after 4 s plus the time
  // of the requests. An exception is not looked at; only isUnlocked ends the loop early.
  bool hostReady() {
    for (int i = 0; i < 200; ++i) {
      // An io_context stays stopped once run() has returned, so each try gets a new one instead of
      // a restart.
      asio::io_context io;
      HostAppState state;
      asio::co_spawn(io, bridge->getHostState(), [&](std::exception_ptr, HostAppState s) { state = s; });
      io.run();
      if (state.isUnlocked) return true;
      ::usleep(20000);
    }
    return false;
  }
};

// Built on the first call, which starts the processes; main must have prepared the runtime
// directory and the environment before that.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The parameters are taken by value so that the coroutine frame holds its own shared pointers
// across each suspension.
asio::awaitable<void> credentialRequest(std::shared_ptr<HandleCredentialRequest> useCase, CredentialRequest request,
                                        std::shared_ptr<CountingContext> context) {
  auto credential = co_await useCase->execute(std::move(request));
  auto completion = CredentialProviderRequest::autoFill(std::move(credential));
  co_await perform(context, std::move(completion));
}

// One request as the coordinator runs it without user interaction, on a main-actor stand-in.
void engineRequest(const CredentialRequest& request) {
  auto& f = fixture();
  asio::io_context io;
  // An exception out of execute skips perform, and the context then never hears of the request;
  // this handler counts it instead.
  asio::co_spawn(io, credentialRequest(f.useCase, request, f.context), [&f](std::exception_ptr e) {
    if (e) f.context->failed++;
  });
  // Returns once the coroutine has ended, so the caller's timing covers the whole request.
  io.run();
}

// One bare request: a new connection pinned to the service's requirement, the typed proxy, one
// requestCredentials, the decoding.
void bareRequest(const std::string& shareId, const std::string& itemId) {
  auto connection = xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName));
  // Requirement and interface are both in place before resume() and before the first message.
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  connection->resume();
  // Shared by the error handler and the reply handler, whichever is called. A promise takes one
  // value, and a second set_value would throw.
  auto reply = std::make_shared<std::promise<std::optional<std::string>>>();
  auto service = Core::asKeltoXPCServiceProtocol(connection->remoteObjectProxyWithErrorHandler(
      [reply](const xpc::Error&) { reply->set_value(std::nullopt); }));
  service->requestCredentials(shareId, itemId, [reply](std::optional<std::string> text) { reply->set_value(std::move(text)); });
  // Blocks this thread until one of the handlers has set the value, so the reply cannot depend on
  // this thread doing further work.
  auto text = reply->get_future().get();
  connection->invalidate();
  // A connection error (nullopt) and a reply that does not decode both land in the counter that
  // decides main's exit status.
  if (!text || !Core::decodeBridgedCredentials(*text)) fixture().context->failed++;
}

void enginePassword() { engineRequest(fixture().password); }
void bareMail() { bareRequest("share-personal", "item-mail"); }
void engineAssertion() { engineRequest(fixture().assertion); }
// Fetches the item that engineAssertion uses but signs nothing, so the ratio of the two includes
// the assertion's own work.
void bareShop() { bareRequest("share-personal", "item-shop"); }

void BM_EnginePasswordRequest(benchmark::State& state) {
  // After SkipWithError the loop below runs no iterations.
  if (!fixture().hostReady()) state.SkipWithError("the host did not come up");
  for (auto _ : state) enginePassword();
}
void BM_BareRequestCredentials(benchmark::State& state) {
  for (auto _ : state) bareMail();
}
void BM_EnginePasskeyAssertion(benchmark::State& state) {
  for (auto _ : state) engineAssertion();
}
// Wall time is used because most of a request happens in the service and the host, whose CPU time
// this process's clock does not see.
BENCHMARK(BM_EnginePasswordRequest)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRequestCredentials)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePasskeyAssertion)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  xpc::testing::usePrivateRuntimeDirectory();
  ::setenv("KELTO_LOG", "none", 1);  // no program's log lines are measured
  benchmark::Initialize(&argc, argv);
  // This first fixture() call starts the service and the host, outside any measurement.
  if (!fixture().hostReady()) {
    std::fprintf(stderr, "the relay did not come up\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchsupport::report({"a password request through the relay", "HandleCredentialRequest + perform", enginePassword,
                        "bare requestCredentials on a new connection + decoding", bareMail, 50, 1.5});
  benchsupport::report({"a passkey assertion through the relay (reported, no goal)",
                        "HandleCredentialRequest + perform (assertion)", engineAssertion,
                        "bare requestCredentials of the same item + decoding", bareShop, 50, 0});
  const auto& context = *fixture().context;
  std::printf("\n%d requests completed, %d failed\n", context.completed, context.failed);
  // One failed request on either side makes the run fail, since a request that ended early would
  // have falsified the timings.
  return context.failed == 0 ? 0 : 1;
}
