// kelto-reference-host: a minimal host application for the relay service.
//
// It shows everything a host does: connect to the service by name, require the service's
// signature, export ElectronCallbackProtocol, register, report its state, and answer each
// request by echoing the request id in the matching delivery.
//
//   kelto-reference-host --vault demo/vault.json [--fixed-items-size N]
//
// It prints one line per event to stdout, saying what it sent (never a password, a
// one-time-code URI or passkey content). It exits when the service connection ends: with
// status 0 when it ended it itself (SIGTERM, SIGINT), 1 when the connection failed or the
// service ended it, 2 for a wrong command line.
#include <CLI/CLI.hpp>

#include <csignal>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "Core/protocols.h"
#include "Core/service_identity.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "tools/reference_host/vault.h"
#include "tools/relay_hints/relay_hints.h"

namespace {

// The fixed items text of --fixed-items-size (for benchmarks) may pass the transport's frame
// cap, so that a test can watch the service cut the host off.
constexpr std::int64_t kMaxFixedItemsSize = 64 * 1024 * 1024;

std::mutex g_out;
void say(const std::string& line) {
  std::lock_guard lock(g_out);
  std::cout << "host: " << line << std::endl;
}
void complain(const std::string& line) {
  std::lock_guard lock(g_out);
  std::cerr << "kelto-reference-host: " << line << std::endl;
}

// Answers the service's requests from the vault.
class Host : public Core::ElectronCallbackProtocol {
 public:
  Host(reference_host::Vault vault, std::optional<std::size_t> fixed_items)
      : vault_(std::move(vault)), fixed_items_(fixed_items.transform([](std::size_t n) { return std::string(n, 'x'); })) {}
  void setService(std::shared_ptr<Core::KeltoXPCServiceProtocol> service) { service_ = std::move(service); }

  void onItemsRequested(std::string requestId) override {
    if (fixed_items_) return service_->deliverItems(requestId, *fixed_items_);  // silent: benchmarks
    if (!vault_.unlocked) {
      say("items requested, vault locked: answering no text");
      return service_->deliverItems(requestId, std::nullopt);
    }
    say("items requested, answering " + std::to_string(vault_.items.size()) + " logins");
    service_->deliverItems(requestId, vault_.itemsJson());
  }
  void onCredentialsRequested(std::string requestId, std::string shareId, std::string itemId) override {
    const auto* item = vault_.unlocked ? vault_.find(shareId, itemId) : nullptr;
    say("credentials requested for " + shareId + "::" + itemId +
        (item ? ", answering them" : vault_.unlocked ? ", not found: answering no text" : ", vault locked: answering no text"));
    service_->deliverCredentials(requestId, item ? std::optional(item->credentialsJson) : std::nullopt);
  }
  void onItemIconRequested(std::string requestId, std::string shareId, std::string itemId) override {
    const auto* item = vault_.find(shareId, itemId);
    bool icon = item && item->icon;
    say("icon requested for " + shareId + "::" + itemId + (icon ? ", answering it" : ", answering no icon"));
    service_->deliverItemIcon(requestId, icon ? item->icon : std::nullopt);
  }
  void onItemAutofilled(std::string, std::string shareId, std::string itemId, std::optional<std::string> url) override {
    say("autofilled " + shareId + "::" + itemId + (url ? " on " + *url : ""));
  }
  void onPasskeyCreated(std::string requestId, std::string shareId, std::string itemId, Core::Passkey passkey) override {
    if (vault_.acceptCreatedPasskeys) vault_.keepCreatedPasskey(shareId, itemId, passkey);
    bool handled = vault_.acceptCreatedPasskeys;
    say("passkey created for " + passkey.rpId + " in " + shareId + "::" + itemId +
        (handled ? ", answering handled" : ", declined: answering not handled"));
    service_->deliverPasskeyCreationResult(requestId, handled);
  }

 private:
  reference_host::Vault vault_;
  std::optional<std::string> fixed_items_;
  std::shared_ptr<Core::KeltoXPCServiceProtocol> service_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Reference host application for the Murvane Kelto relay service"};
  std::string vault_path;
  std::optional<std::int64_t> fixed_items;
  app.add_option("--vault", vault_path, "vault file (JSON)")->required();
  app.add_option("--fixed-items-size", fixed_items, "answer every items request with a fixed text of this size")
      ->check(CLI::Range(std::int64_t{0}, kMaxFixedItemsSize));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    complain(e.what());
    std::cerr << "Run with --help for more information." << std::endl;
    return 2;
  }
  // Signals go to one waiting thread (below), so block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto vault = reference_host::readVault(vault_path);
  if (!vault) {
    complain(vault.error());
    return 1;
  }
  bool unlocked = vault->unlocked, passkeys_disabled = vault->passkeysDisabled;
  auto host = std::make_shared<Host>(std::move(*vault), fixed_items.transform([](std::int64_t n) {
    return static_cast<std::size_t>(n);
  }));
  const std::string service_name(Core::kXPCServiceName);

  // How the connection ends decides the exit status. Set on the connection's strand, read
  // once the invalidation handler has run.
  struct Ending {
    std::mutex mutex;
    std::optional<xpc::Error> failure;  // the first error the transport reported
    bool interrupted = false;           // the service ended an established connection
    bool by_us = false;                 // a stop signal
  };
  auto ending = std::make_shared<Ending>();

  // 1. A connection to the service, which must be signed as the service.
  auto connection = xpc::Connection::withMachServiceName(service_name);
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  // 2. What the service calls on us, and what we call on it.
  connection->setExportedInterface(xpc::Interface::withProtocol(Core::electronCallbackProtocol()));
  connection->setExportedObject(Core::exportedObject(host));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  auto ended = std::make_shared<std::promise<void>>();
  connection->setInterruptionHandler([ending] {
    std::lock_guard lock(ending->mutex);
    ending->interrupted = true;
  });
  connection->setInvalidationHandler([ended] { ended->set_value(); });
  connection->resume();
  auto registered = std::make_shared<std::promise<bool>>();
  auto settled = std::make_shared<std::atomic<bool>>(false);
  auto service = Core::asKeltoXPCServiceProtocol(
      connection->remoteObjectProxyWithErrorHandler([ending, registered, settled](const xpc::Error& e) {
        {
          std::lock_guard lock(ending->mutex);
          if (!ending->failure) ending->failure = e;
        }
        if (!settled->exchange(true)) registered->set_value(false);
      }));
  host->setService(service);

  // 3. Register, then report the vault's state (the service starts every host as locked).
  //    A failed connection answers the registration with its error at once.
  service->registerHost([registered, settled] {
    if (!settled->exchange(true)) registered->set_value(true);
  });
  auto done = ended->get_future();
  auto answer = registered->get_future();
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    complain("the service at " + xpc::socketPathForService(service_name).value_or("?").string() +
             " did not answer the registration within 10 s");
    return 1;
  }
  if (!answer.get()) {
    done.wait_for(std::chrono::seconds(2));  // the invalidation follows the error at once
    std::lock_guard lock(ending->mutex);
    complain("cannot register: " + relay_hints::describeFailure(*ending->failure, service_name));
    return 1;
  }
  service->notifyHostState(unlocked, passkeys_disabled);
  say(std::string("registered; vault ") + (unlocked ? "unlocked" : "locked") +
      (passkeys_disabled ? ", passkeys disabled" : "") +
      (fixed_items ? "; answering every items request with " + std::to_string(*fixed_items) + " bytes" : ""));

  // 4. Serve until the service goes away (or SIGTERM/SIGINT).
  std::thread([signals, connection, ending]() mutable {
    int sig = 0;
    sigwait(&signals, &sig);
    {
      std::lock_guard lock(ending->mutex);
      ending->by_us = true;
    }
    connection->invalidate();
  }).detach();
  done.wait();
  std::lock_guard lock(ending->mutex);
  if (ending->by_us) {
    say("connection to the service ended (stopped by a signal)");
    return 0;
  }
  if (ending->interrupted) {
    say("the service ended the connection (it cuts off a peer that breaks the protocol, such as a frame over 16 MiB: "
        "see the service's log)");
  } else {
    say("connection to the service ended: " + (ending->failure ? relay_hints::describeFailure(*ending->failure, service_name)
                                                                : std::string("invalidated")));
  }
  return 1;
}
