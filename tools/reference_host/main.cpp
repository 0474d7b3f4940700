// kelto-reference-host: a minimal host application for the relay service.
//
// It shows everything a host does: connect to the service by name, require the service's
// signature, export ElectronCallbackProtocol, register, report its state, and answer each
// request by echoing the request id in the matching delivery.
//
//   kelto-reference-host --vault demo/vault.json [--fixed-items-size N]
//
// It prints one line per event to stdout (never a password, a one-time-code URI or passkey
// content) and exits when the service connection ends.
#include <CLI/CLI.hpp>

#include <csignal>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "Core/protocols.h"
#include "Core/service_identity.h"
#include "platform/xpc/connection.h"
#include "tools/reference_host/vault.h"

namespace {

std::mutex g_out;
void say(const std::string& line) {
  std::lock_guard lock(g_out);
  std::cout << "host: " << line << std::endl;
}

// Answers the service's requests from the vault.
class Host : public Core::ElectronCallbackProtocol {
 public:
  Host(reference_host::Vault vault, std::optional<std::size_t> fixed_items)
      : vault_(std::move(vault)), fixed_items_(fixed_items.transform([](std::size_t n) { return std::string(n, 'x'); })) {}
  void setService(std::shared_ptr<Core::KeltoXPCServiceProtocol> service) { service_ = std::move(service); }

  void onItemsRequested(std::string requestId) override {
    if (fixed_items_) return service_->deliverItems(requestId, *fixed_items_);
    say("items requested, answering " + std::to_string(vault_.items.size()) + " logins");
    service_->deliverItems(requestId, vault_.unlocked ? std::optional(vault_.itemsJson()) : std::nullopt);
  }
  void onCredentialsRequested(std::string requestId, std::string shareId, std::string itemId) override {
    const auto* item = vault_.unlocked ? vault_.find(shareId, itemId) : nullptr;
    say("credentials requested for " + shareId + "::" + itemId + (item ? ", found" : ", not found"));
    service_->deliverCredentials(requestId, item ? std::optional(item->credentialsJson) : std::nullopt);
  }
  void onItemIconRequested(std::string requestId, std::string shareId, std::string itemId) override {
    const auto* item = vault_.find(shareId, itemId);
    say("icon requested for " + shareId + "::" + itemId);
    service_->deliverItemIcon(requestId, item ? item->icon : std::nullopt);
  }
  void onItemAutofilled(std::string, std::string shareId, std::string itemId, std::optional<std::string> url) override {
    say("autofilled " + shareId + "::" + itemId + (url ? " on " + *url : ""));
  }
  void onPasskeyCreated(std::string requestId, std::string shareId, std::string itemId, Core::Passkey passkey) override {
    if (vault_.acceptCreatedPasskeys) vault_.keepCreatedPasskey(shareId, itemId, passkey);
    bool handled = vault_.acceptCreatedPasskeys;
    say("passkey created for " + passkey.rpId + " in " + shareId + "::" + itemId + (handled ? ", stored" : ", declined"));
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
  std::optional<std::size_t> fixed_items;
  app.add_option("--vault", vault_path, "vault file (JSON)")->required();
  app.add_option("--fixed-items-size", fixed_items, "answer every items request with a fixed text of this size");
  CLI11_PARSE(app, argc, argv);
  // Signals go to one waiting thread (below), so block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto vault = reference_host::readVault(vault_path);
  if (!vault) {
    std::cerr << "kelto-reference-host: " << vault.error() << "\n";
    return 1;
  }
  bool unlocked = vault->unlocked, passkeys_disabled = vault->passkeysDisabled;
  auto host = std::make_shared<Host>(std::move(*vault), fixed_items);

  // 1. A connection to the service, which must be signed as the service.
  auto connection = xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName));
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  // 2. What the service calls on us, and what we call on it.
  connection->setExportedInterface(xpc::Interface::withProtocol(Core::electronCallbackProtocol()));
  connection->setExportedObject(Core::exportedObject(host));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  std::promise<void> ended;
  connection->setInvalidationHandler([&ended] { ended.set_value(); });
  connection->resume();
  auto service = Core::asKeltoXPCServiceProtocol(connection->remoteObjectProxyWithErrorHandler([](const xpc::Error& e) {
    say("connection failed: " + e.localizedDescription);
  }));
  host->setService(service);

  // 3. Register, then report the vault's state (the service starts every host as locked).
  std::promise<void> registered;
  service->registerHost([&registered] { registered.set_value(); });
  auto done = ended.get_future();
  if (registered.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    say("the service did not answer the registration");
    return 1;
  }
  service->notifyHostState(unlocked, passkeys_disabled);
  say(std::string("registered; vault ") + (unlocked ? "unlocked" : "locked") +
      (passkeys_disabled ? ", passkeys disabled" : ""));

  // 4. Serve until the service goes away (or SIGTERM/SIGINT).
  std::thread([signals, connection]() mutable {
    int sig = 0;
    sigwait(&signals, &sig);
    connection->invalidate();
  }).detach();
  done.wait();
  say("connection to the service ended");
  return 0;
}
