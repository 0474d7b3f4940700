/*
 * Sends the four completions and the cancellation through one gate, admit(), which stores a text
 * for the first ending under a mutex and refuses the rest. Completions reach it through
 * complete(), which either runs a small lambda that forwards to the wrapped context or answers the
 * handler itself; a refused cancellation has no handler to answer. The stored text is never
 * cleared, so one guard serves one request.
 */
#include "AutoFillEngine/request_ending_guard.h"

#include "Core/service_identity.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {
namespace {

const oslog::Logger& log() {
  // Created on first use and never deleted, so it stays usable even while static objects are being
  // destroyed.
  static const auto* logger = new oslog::Logger(std::string(Core::kBaseIdentifier), "autofill-coordinator");
  return *logger;
}

}  // namespace

RequestEndingGuard::RequestEndingGuard(std::shared_ptr<AS::ASCredentialProviderExtensionContext> context)
    : context_(std::move(context)) {}

// The test and the write share one lock, so of two threads ending at once exactly one gets true.
bool RequestEndingGuard::admit(const std::string& ending) {
  std::string first;
  {
    std::lock_guard lock(mutex_);
    if (!first_) {
      first_ = ending;
      return true;
    }
    // Copied out so that logging happens after the lock is released.
    first = *first_;
  }
  log().error("Dropped a second ending of the request (%{public}@): it had ended with %{public}@", ending, first);
  return false;
}

std::optional<std::string> RequestEndingGuard::ending() const {
  std::lock_guard lock(mutex_);
  return first_;
}

template <class Complete>
void RequestEndingGuard::complete(const char* kind, CompletionHandler handler, Complete pass) {
  // The ending is recorded before the context is called, so an ending made from inside the
  // forwarded call is dropped too.
  if (admit(std::string("completion ") + kind)) {
    pass(std::move(handler));
  } else if (handler) {
    // Runs on the caller's thread with the mutex free, so the handler may itself call ending().
    handler(false);
  }
}

void RequestEndingGuard::completeRequestWithSelectedCredential(std::shared_ptr<const AS::ASPasswordCredential> credential,
                                                               CompletionHandler completionHandler) {
  // Reference captures suffice here: complete() runs the lambda before it returns, or not at all.
  complete("password", std::move(completionHandler), [&](CompletionHandler h) {
    context_->completeRequestWithSelectedCredential(std::move(credential), std::move(h));
  });
}

void RequestEndingGuard::completeAssertionRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const AS::ASPasskeyAssertionCredential> credential, CompletionHandler completionHandler) {
  complete("passkeyAssertion", std::move(completionHandler), [&](CompletionHandler h) {
    context_->completeAssertionRequestWithSelectedPasskeyCredential(std::move(credential), std::move(h));
  });
}

void RequestEndingGuard::completeRegistrationRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const AS::ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) {
  complete("passkeyRegistration", std::move(completionHandler), [&](CompletionHandler h) {
    context_->completeRegistrationRequestWithSelectedPasskeyCredential(std::move(credential), std::move(h));
  });
}

void RequestEndingGuard::completeOneTimeCodeRequestWithSelectedCredential(
    std::shared_ptr<const AS::ASOneTimeCodeCredential> credential, CompletionHandler completionHandler) {
  complete("oneTimeCode", std::move(completionHandler), [&](CompletionHandler h) {
    context_->completeOneTimeCodeRequestWithSelectedCredential(std::move(credential), std::move(h));
  });
}

void RequestEndingGuard::cancelRequestWithError(const foundation::NSError& error) {
  if (admit("cancellation " + error.domain() + " " + std::to_string(error.code()))) context_->cancelRequestWithError(error);
}

}  // namespace AutoFillEngine
