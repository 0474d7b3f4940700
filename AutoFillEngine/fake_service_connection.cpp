/*
 * Stands in for the service connection without any transport. Each connection acts as its own
 * proxy: a sent message is recorded, and its arguments and reply are stored for the test to
 * inspect and call. The test also triggers failures by hand through proxyError() and interrupt().
 * FakeServiceConnector creates these connections and keeps them, so a test can reach the ones the
 * code under test opened.
 */
#include "AutoFillEngine/fake_service_connection.h"

namespace AutoFillEngine::testing {

std::vector<std::string> FakeServiceConnection::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool FakeServiceConnection::invalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

void FakeServiceConnection::record(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

// Plays a failed message by calling the handler given to the latest serviceProxy() call. The
// handler is copied out and run after the lock is released, since it may call back into
// invalidate(), which takes the same lock.
void FakeServiceConnection::proxyError(const foundation::NSError& error) {
  std::function<void(const foundation::NSError&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = error_handler_;
  }
  if (handler) handler(error);
}

void FakeServiceConnection::interrupt() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = interruption_;
  }
  if (handler) handler();
}

void FakeServiceConnection::setInterruptionHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  interruption_ = std::move(handler);
}

void FakeServiceConnection::setInvalidationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  invalidation_ = std::move(handler);
}

void FakeServiceConnection::resume() { record("resume"); }

// Adds its event directly because record() would take the lock already held here. With castFails
// set the result is null, yet the event and the error handler are still stored.
std::shared_ptr<Core::KeltoXPCServiceProtocol> FakeServiceConnection::serviceProxy(
    std::function<void(const foundation::NSError&)> errorHandler) {
  std::lock_guard lock(mutex_);
  events_.push_back("proxy");
  error_handler_ = std::move(errorHandler);
  if (castFails) return nullptr;
  return shared_from_this();
}

// Every call is recorded, but only the first runs the handler: two calls leave two "invalidate"
// events and one handler run. Moving the handler out also releases what it captured once it has
// run.
void FakeServiceConnection::invalidate() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    events_.push_back("invalidate");
    if (invalidated_) return;
    invalidated_ = true;
    handler = std::move(invalidation_);
  }
  if (handler) handler();
}

void FakeServiceConnection::getHostState(Core::HostStateReply reply) {
  record("send getHostState");
  hostStateReply = std::move(reply);
}

// The reply goes to textReply, which requestCredentials() and requestItemIcon() also use, so a
// later request replaces an unanswered earlier one.
void FakeServiceConnection::requestItems(Core::TextReply reply) {
  record("send requestItems");
  textReply = std::move(reply);
}

void FakeServiceConnection::requestCredentials(std::string shareId, std::string itemId, Core::TextReply reply) {
  record("send requestCredentials");
  sentShareId = std::move(shareId);
  sentItemId = std::move(itemId);
  textReply = std::move(reply);
}

void FakeServiceConnection::requestItemIcon(std::string shareId, std::string itemId, Core::TextReply reply) {
  record("send requestItemIcon");
  sentShareId = std::move(shareId);
  sentItemId = std::move(itemId);
  textReply = std::move(reply);
}

void FakeServiceConnection::notifyItemAutofilled(std::string shareId, std::string itemId, std::optional<std::string> url) {
  record("send notifyItemAutofilled");
  sentShareId = std::move(shareId);
  sentItemId = std::move(itemId);
  sentUrl = std::move(url);
}

void FakeServiceConnection::notifyPasskeyCreated(std::string shareId, std::string itemId, Core::Passkey passkey,
                                                 Core::FlagReply reply) {
  record("send notifyPasskeyCreated");
  sentShareId = std::move(shareId);
  sentItemId = std::move(itemId);
  sentPasskey = std::move(passkey);
  flagReply = std::move(reply);
}

// Runs configure before the connection is listed or returned, so settings such as castFails apply
// from its first use. The lock is not yet held then, so configure may call opened() or last(),
// which do not include the new connection.
std::shared_ptr<ServiceConnection> FakeServiceConnector::open() {
  auto connection = std::make_shared<FakeServiceConnection>();
  if (configure) configure(*connection);
  std::lock_guard lock(mutex_);
  opened_.push_back(connection);
  return connection;
}

std::vector<std::shared_ptr<FakeServiceConnection>> FakeServiceConnector::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// Null until the first open().
std::shared_ptr<FakeServiceConnection> FakeServiceConnector::last() const {
  std::lock_guard lock(mutex_);
  return opened_.empty() ? nullptr : opened_.back();
}

}  // namespace AutoFillEngine::testing
