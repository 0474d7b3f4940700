/*
 * Runs a scripted relay service over a real listener in the test process. start() brings up the
 * listener, which hands each incoming connection to the delegate method; an accepted one gets its
 * own ScriptedService as exported object. Messages arriving there are noted in the shared event
 * list and then passed to the matching script function, if the test set one. stop() and
 * dropConnections() tear down the service's side.
 */
#include "AutoFillEngine/fake_relay_service.h"

#include <stdexcept>

#include "Core/service_identity.h"

namespace AutoFillEngine::testing {
namespace {

// The object a client's messages land on. The register and deliver messages and notifyHostState
// are only noted; the others go on to the script, with the reply handed over so that the test
// decides when, or whether, to call it.
class ScriptedService final : public Core::KeltoXPCServiceProtocol {
 public:
  explicit ScriptedService(std::weak_ptr<FakeRelayService> service) : service_(std::move(service)) {}

  void registerHost(Core::Reply) override { note("registerHost"); }
  void notifyHostState(bool, bool) override { note("notifyHostState"); }
  void getHostState(Core::HostStateReply reply) override {
    // Holding the pointer from note() keeps the service, and so its script, alive while the script
    // function runs.
    if (auto s = note("getHostState"); s && s->script().getHostState) s->script().getHostState(std::move(reply));
  }
  void requestItems(Core::TextReply reply) override {
    if (auto s = note("requestItems"); s && s->script().requestItems) s->script().requestItems(std::move(reply));
  }
  void deliverItems(std::string, std::optional<std::string>) override { note("deliverItems"); }
  void requestCredentials(std::string shareId, std::string itemId, Core::TextReply reply) override {
    auto s = note("requestCredentials " + shareId + " " + itemId);
    if (s && s->script().requestCredentials) s->script().requestCredentials(shareId, itemId, std::move(reply));
  }
  void deliverCredentials(std::string, std::optional<std::string>) override { note("deliverCredentials"); }
  void requestItemIcon(std::string shareId, std::string itemId, Core::TextReply reply) override {
    auto s = note("requestItemIcon " + shareId + " " + itemId);
    if (s && s->script().requestItemIcon) s->script().requestItemIcon(shareId, itemId, std::move(reply));
  }
  void deliverItemIcon(std::string, std::optional<std::string>) override { note("deliverItemIcon"); }
  void notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) override {
    // A missing URL is written as "<nil>", so share "s" and item "i" without one give
    // "notifyItemAutofilled s i <nil>".
    auto s = note("notifyItemAutofilled " + shareId + " " + itemId + " " + url.value_or("<nil>"));
    if (s && s->script().notifyItemAutofilled) s->script().notifyItemAutofilled(shareId, itemId, url);
  }
  void notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey, Core::FlagReply reply) override {
    auto s = note("notifyPasskeyCreated " + shareId + " " + itemId + " " + passkey.keyId);
    if (s && s->script().notifyPasskeyCreated) s->script().notifyPasskeyCreated(shareId, itemId, passkey, std::move(reply));
  }
  void deliverPasskeyCreationResult(std::string, bool) override { note("deliverPasskeyCreationResult"); }

 private:
  // Returns null once the service is gone; the message is then neither recorded nor answered.
  std::shared_ptr<FakeRelayService> note(std::string event) {
    auto s = service_.lock();
    if (s) s->events.add(std::move(event));
    return s;
  }
  // Weak, so that an exported object does not by itself keep the service alive and hold back the
  // destructor's stop().
  std::weak_ptr<FakeRelayService> service_;
};

}  // namespace

// The script, the accept flag and the delegate are all set before resume(), because connections
// may come in from that point on. Throws with the listener's error text if it cannot be created.
std::shared_ptr<FakeRelayService> FakeRelayService::start(Script script, bool accept) {
  auto service = std::make_shared<FakeRelayService>();
  service->script_ = std::move(script);
  service->accept_ = accept;
  auto listener = xpc::Listener::serviceListener(std::string(Core::kXPCServiceName));
  if (!listener) throw std::runtime_error(listener.error());
  service->listener_ = *listener;
  service->listener_->setDelegate(service);
  service->listener_->resume();
  return service;
}

FakeRelayService::~FakeRelayService() { stop(); }

// Ends listening before dropping connections. A second call finds no listener and an empty list,
// so the destructor may follow an explicit stop().
void FakeRelayService::stop() {
  if (listener_) listener_->invalidate();
  listener_.reset();
  dropConnections();
}

bool FakeRelayService::listenerShouldAcceptNewConnection(xpc::Listener&, const std::shared_ptr<xpc::Connection>& connection) {
  if (!accept_) {
    events.add("refused");
    return false;
  }
  // The interface and object must be in place before resume() lets messages through.
  connection->setExportedInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  connection->setExportedObject(Core::exportedObject(std::make_shared<ScriptedService>(weak_from_this())));
  connection->resume();
  {
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
  }
  events.add("accepted");
  return true;
}

void FakeRelayService::dropConnections() {
  std::vector<std::shared_ptr<xpc::Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    // Takes the list out under the lock and invalidates afterwards, so nothing triggered by
    // invalidate() meets a held mutex_. The listener stays up, so clients can connect again.
    connections.swap(connections_);
  }
  for (auto& c : connections) c->invalidate();
}

}  // namespace AutoFillEngine::testing
