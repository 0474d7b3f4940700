/*
 * Reports the outcome of an AutoFill request to the system's extension context, as an error or as
 * the chosen credential. The credential's runtime type picks the completion call. Passkey and
 * one-time code completions are awaited until the system responds, while a password is handed over
 * without waiting.
 */
#include "AutoFillEngine/context_completion.h"

#include "platform/authentication_services/os_version.h"
#include "platform/dispatch/continuation.h"

namespace AutoFillEngine {
namespace {

// Waits for the completion handler that `complete` hands to the system. A handler the system
// drops without calling ends the wait too: the credential has been handed over all the same.
template <class Complete>
asio::awaitable<void> completeAndWait(Complete complete) {
  try {
    co_await dispatch::withContinuation<void>([&](dispatch::Continuation<void> c) {
      // The handler's bool is ignored; being called is enough to end the wait.
      complete([c](bool) mutable { c.resume(); });
    });
  } catch (const dispatch::ContinuationDropped&) {
  }
}

}  // namespace

void cancel(AS::ASCredentialProviderExtensionContext& context, AS::ASExtensionError::Code reason) {
  context.cancelRequestWithError(AS::ASExtensionError::error(reason));
}

// Both parameters are taken by value, so the coroutine keeps the context and the request alive
// across its waits. The pointer and reference taken from `request` below depend on that.
asio::awaitable<void> perform(std::shared_ptr<AS::ASCredentialProviderExtensionContext> context,
                              CredentialProviderRequest request) {
  const auto* autoFill = std::get_if<CredentialProviderRequest::AutoFill>(&request.value);
  if (!autoFill) co_return;  // textInsertion
  const auto& credential = autoFill->credential;
  if (auto password = std::dynamic_pointer_cast<const AS::ASPasswordCredential>(credential)) {
    context->completeRequestWithSelectedCredential(std::move(password), {});
    co_return;
  }
  if (auto assertion = std::dynamic_pointer_cast<const AS::ASPasskeyAssertionCredential>(credential)) {
    co_await completeAndWait([&](AS::ASCredentialProviderExtensionContext::CompletionHandler handler) {
      context->completeAssertionRequestWithSelectedPasskeyCredential(assertion, std::move(handler));
    });
    co_return;
  }
  // A credential of none of the three types fails each cast, and the coroutine ends without
  // calling the context.
  if (auto code = std::dynamic_pointer_cast<const AS::ASOneTimeCodeCredential>(credential)) {
    if (!AS::isMacOS15OrLater()) co_return;
    co_await completeAndWait([&](AS::ASCredentialProviderExtensionContext::CompletionHandler handler) {
      context->completeOneTimeCodeRequestWithSelectedCredential(code, std::move(handler));
    });
  }
}

}  // namespace AutoFillEngine
