// The extension's whole path for a password request, in process: setUpAndStart of a request
// without user interaction, to its completion, through the real relay (KeltoXPCService and
// kelto-reference-host as processes), against the bare calls that path makes: getHostState and
// requestCredentials, each on a new xpc::Connection pinned to the service's requirement, through
// the typed proxy, decoded. Same run, alternating rounds; goal: at most 1.5x. The interactive
// path (the same request with user interaction, the host unlocked: the spinner over the view, the
// use case, perform) is reported beside it. The program is signed as the extension.
#include <unistd.h>

#include <asio/io_context.hpp>

#include <cstdio>
#include <filesystem>
#include <future>

#include "Core/protocols.h"
#include "Core/service_identity.h"
#include "KeltoAutoFill/credential_provider_view_controller.h"
#include "bench/support/alternating_rounds.h"
#include "bench/support/child_process.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

namespace {

namespace AS = authentication_services;

// Counts the endings; a password is the only right one here.
class CountingContext final : public AS::ASCredentialProviderExtensionContext {
 public:
  void completeRequestWithSelectedCredential(std::shared_ptr<const AS::ASPasswordCredential> c, CompletionHandler) override {
    (c && c->password == "correct horse battery staple" ? completed : failed)++;
  }
  void completeAssertionRequestWithSelectedPasskeyCredential(std::shared_ptr<const AS::ASPasskeyAssertionCredential>,
                                                             CompletionHandler) override {
    failed++;
  }
  void completeRegistrationRequestWithSelectedPasskeyCredential(std::shared_ptr<const AS::ASPasskeyRegistrationCredential>,
                                                                CompletionHandler) override {
    failed++;
  }
  void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const AS::ASOneTimeCodeCredential>,
                                                        CompletionHandler) override {
    failed++;
  }
  void cancelRequestWithError(const foundation::NSError&) override { failed++; }
  int completed = 0, failed = 0;
};

std::shared_ptr<CountingContext> g_context = std::make_shared<CountingContext>();
const std::shared_ptr<const AS::ASCredentialRequest> g_request = std::make_shared<AS::ASPasswordCredentialRequest>(
    std::make_shared<AS::ASPasswordCredentialIdentity>(
        AS::ASCredentialServiceIdentifier{"https://mail.example.com", AS::ASCredentialServiceIdentifier::IdentifierType::URL},
        "ada@example.com", "share-personal::item-mail"));

// One request served by a new principal (and so a new coordinator) on a main-actor stand-in.
void extensionRequest(bool withInteraction) {
  asio::io_context io;
  auto principal = std::make_shared<KeltoAutoFill::CredentialProviderViewController>(g_context, io.get_executor());
  if (withInteraction) {
    principal->view();
    principal->prepareInterfaceToProvideCredentialForRequest(g_request);
  } else {
    principal->provideCredentialWithoutUserInteractionForRequest(g_request);
  }
  io.run();
}

// One bare call: a new connection pinned to the service's requirement, the typed proxy, the call.
template <class Send>
void bareCall(Send send) {
  auto connection = xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName));
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  connection->resume();
  auto done = std::make_shared<std::promise<bool>>();
  auto service = Core::asKeltoXPCServiceProtocol(
      connection->remoteObjectProxyWithErrorHandler([done](const xpc::Error&) { done->set_value(false); }));
  send(*service, done);
  if (!done->get_future().get()) g_context->failed++;
  connection->invalidate();
}

void bareRequest() {
  bareCall([](Core::KeltoXPCServiceProtocol& service, std::shared_ptr<std::promise<bool>> done) {
    service.getHostState([done](bool running, bool unlocked, bool) { done->set_value(running && unlocked); });
  });
  bareCall([](Core::KeltoXPCServiceProtocol& service, std::shared_ptr<std::promise<bool>> done) {
    service.requestCredentials("share-personal", "item-mail", [done](std::optional<std::string> text) {
      done->set_value(text && Core::decodeBridgedCredentials(*text).has_value());
    });
  });
}

}  // namespace

int main() {
  xpc::testing::usePrivateRuntimeDirectory();
  ::setenv("KELTO_LOG", "none", 1);  // no program's log lines are measured
  pid_t service = benchsupport::spawn(KELTO_SERVICE, {}, {}, true);
  auto socket = *xpc::socketPathForService(Core::kXPCServiceName);
  for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) ::usleep(5000);
  pid_t host = benchsupport::spawn(KELTO_REFERENCE_HOST, {"--vault", KELTO_DEMO_VAULT}, {}, true);
  // The host is up once a request completes.
  for (int i = 0; i < 200 && g_context->completed == 0; ++i) {
    extensionRequest(false);
    if (g_context->completed == 0) ::usleep(20000);
  }
  const bool ready = g_context->completed > 0;
  g_context->failed = 0;
  if (ready) {
    benchsupport::report({"a password request without user interaction, through the relay",
                          "setUpAndStart to the completion (getHostState, requestCredentials)",
                          [] { extensionRequest(false); },
                          "bare getHostState + requestCredentials, each on a new connection", bareRequest, 40, 1.5});
    benchsupport::report({"the same request with user interaction, the host unlocked (reported, no goal)",
                          "setUpAndStart with a delegate (spinner, use case, perform)", [] { extensionRequest(true); },
                          "bare getHostState + requestCredentials, each on a new connection", bareRequest, 40, 0});
  }
  benchsupport::stop(host);
  benchsupport::stop(service);
  if (!ready) {
    std::fprintf(stderr, "the relay did not come up\n");
    return 1;
  }
  std::printf("\n%d requests completed, %d failed\n", g_context->completed, g_context->failed);
  return g_context->failed == 0 ? 0 : 1;
}
