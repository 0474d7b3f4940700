/*
 * Records how a provider ended its request and lets a test inspect it. The completion and cancel
 * methods funnel into record, which stores the first ending under the mutex, reports any further
 * one as a test failure, wakes waiters and treats the completion handler as the mode says. The
 * accessors work on copies taken under the same mutex, so endings may come from other threads. The
 * destructor makes the last check, whether an ending was due.
 */
#include "platform/authentication_services/recording_extension_context.h"

#include <gtest/gtest.h>

namespace authentication_services::testing {

std::string describe(const Ending& ending) {
  switch (ending.kind) {
    case Ending::Kind::password: return "completed password";
    case Ending::Kind::passkeyAssertion: return "completed passkeyAssertion";
    case Ending::Kind::passkeyRegistration: return "completed passkeyRegistration";
    case Ending::Kind::oneTimeCode: return "completed oneTimeCode";
    case Ending::Kind::cancelled:
      // Needs error to be set, as cancelRequestWithError does; userInteractionRequired reads
      // "cancelled ASExtensionErrorDomain 100".
      return "cancelled " + ending.error->domain() + " " + std::to_string(ending.error->code());
  }
  return "?";
}

RecordingExtensionContext::RecordingExtensionContext(HandlerMode mode, bool handlerAnswer)
    : mode_(mode), answer_(handlerAnswer) {}

RecordingExtensionContext::~RecordingExtensionContext() {
  // Joined before the lock is taken: a handler still running may call a method that needs the
  // mutex, and destroying a joinable thread would terminate the process.
  for (auto& t : threads_) t.join();
  std::lock_guard lock(mutex_);
  if (!ending_ && !expect_open_) ADD_FAILURE() << "the request was never ended (neither completed nor cancelled)";
  if (ending_ && expect_open_) ADD_FAILURE() << "the request was expected to stay open, but was " << describe(*ending_);
}

void RecordingExtensionContext::record(Ending ending, CompletionHandler handler) {
  HandlerMode mode;
  {
    std::lock_guard lock(mutex_);
    // The first ending stays recorded; the second one's handler is neither called nor kept.
    if (ending_) {
      ADD_FAILURE() << "the request was ended twice: first " << describe(*ending_) << ", then " << describe(ending);
      return;
    }
    ending_ = std::move(ending);
    received_handler_ = static_cast<bool>(handler);
    // Copied under the lock, so a setHandlerMode from another thread cannot change the choice
    // halfway through.
    mode = mode_;
    if (handler && mode == HandlerMode::later) held_.push_back(handler);
    // Kept, not dropped, because destroying the handler would also release whatever it captured.
    if (handler && mode == HandlerMode::never) kept_.push_back(handler);
    if (handler && mode == HandlerMode::fromAnotherThread) {
      threads_.emplace_back([handler, answer = answer_] { handler(answer); });
    }
  }
  ended_.notify_all();
  // Called after the lock is released, since a handler that asks this context for its ending would
  // otherwise deadlock on the non-recursive mutex. answer_ is not changed after construction, so
  // it can be read here without the lock.
  if (handler && mode == HandlerMode::immediately) handler(answer_);
}

void RecordingExtensionContext::completeRequestWithSelectedCredential(
    std::shared_ptr<const ASPasswordCredential> credential, CompletionHandler completionHandler) {
  record({Ending::Kind::password, std::move(credential), std::nullopt}, std::move(completionHandler));
}

void RecordingExtensionContext::completeAssertionRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const ASPasskeyAssertionCredential> credential, CompletionHandler completionHandler) {
  record({Ending::Kind::passkeyAssertion, std::move(credential), std::nullopt}, std::move(completionHandler));
}

void RecordingExtensionContext::completeRegistrationRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) {
  record({Ending::Kind::passkeyRegistration, std::move(credential), std::nullopt}, std::move(completionHandler));
}

void RecordingExtensionContext::completeOneTimeCodeRequestWithSelectedCredential(
    std::shared_ptr<const ASOneTimeCodeCredential> credential, CompletionHandler completionHandler) {
  record({Ending::Kind::oneTimeCode, std::move(credential), std::nullopt}, std::move(completionHandler));
}

void RecordingExtensionContext::cancelRequestWithError(const foundation::NSError& error) {
  // A cancellation has no handler, so receivedHandler() stays false.
  record({Ending::Kind::cancelled, nullptr, error}, {});
}

// The flag is read only by the destructor, so it may be set at any time before; an ending that
// comes nevertheless is reported there.
void RecordingExtensionContext::expectOpen() {
  std::lock_guard lock(mutex_);
  expect_open_ = true;
}

// Affects an ending still to come; a handler already held stays held.
void RecordingExtensionContext::setHandlerMode(HandlerMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

std::optional<Ending> RecordingExtensionContext::ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

std::string RecordingExtensionContext::outcome() const {
  auto e = ending();
  return e ? describe(*e) : "open";
}

bool RecordingExtensionContext::waitForEnding() const {
  std::unique_lock lock(mutex_);
  // The predicate also covers an ending recorded before the wait began; false means that the time
  // ran out.
  return ended_.wait_for(lock, std::chrono::seconds(10), [this] { return ending_.has_value(); });
}

template <class T>
static std::shared_ptr<const T> credentialOf(const std::optional<Ending>& e, Ending::Kind kind) {
  // Null can mean no ending yet, an ending of another kind, or a completion that was itself given
  // a null credential.
  if (!e || e->kind != kind) return nullptr;
  return std::dynamic_pointer_cast<const T>(e->credential);
}

std::shared_ptr<const ASPasswordCredential> RecordingExtensionContext::password() const {
  return credentialOf<ASPasswordCredential>(ending(), Ending::Kind::password);
}
std::shared_ptr<const ASPasskeyAssertionCredential> RecordingExtensionContext::assertion() const {
  return credentialOf<ASPasskeyAssertionCredential>(ending(), Ending::Kind::passkeyAssertion);
}
std::shared_ptr<const ASPasskeyRegistrationCredential> RecordingExtensionContext::registration() const {
  return credentialOf<ASPasskeyRegistrationCredential>(ending(), Ending::Kind::passkeyRegistration);
}
std::shared_ptr<const ASOneTimeCodeCredential> RecordingExtensionContext::oneTimeCode() const {
  return credentialOf<ASOneTimeCodeCredential>(ending(), Ending::Kind::oneTimeCode);
}

std::optional<foundation::NSError> RecordingExtensionContext::cancelError() const {
  auto e = ending();
  if (!e || e->kind != Ending::Kind::cancelled) return std::nullopt;
  return e->error;
}

bool RecordingExtensionContext::receivedHandler() const {
  std::lock_guard lock(mutex_);
  return received_handler_;
}

std::size_t RecordingExtensionContext::heldHandlerCount() const {
  std::lock_guard lock(mutex_);
  // At most 1, because only the first ending is recorded.
  return held_.size();
}

void RecordingExtensionContext::callHeldHandlers() {
  std::vector<CompletionHandler> held;
  bool answer;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock and called outside it, so handlers may use this context, and a
    // second call does not run them again.
    held.swap(held_);
    answer = answer_;
  }
  for (auto& h : held) h(answer);
}

}  // namespace authentication_services::testing
