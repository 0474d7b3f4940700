#pragma once

// The extension context behind which the coordinator keeps the system's. A request ends once:
// the guard passes on the first ending (a completion or a cancellation) and drops every later
// one, with one error line naming both (the completion's kind or the cancellation's domain and
// code, never a credential). A dropped completion's handler is called with false at once, so no
// caller waits for an answer that cannot come.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/authentication_services/extension_context.h"

namespace AutoFillEngine {

namespace AS = authentication_services;

class RequestEndingGuard final : public AS::ASCredentialProviderExtensionContext {
 public:
  explicit RequestEndingGuard(std::shared_ptr<AS::ASCredentialProviderExtensionContext> context);

  void completeRequestWithSelectedCredential(std::shared_ptr<const AS::ASPasswordCredential> credential,
                                             CompletionHandler completionHandler) override;
  void completeAssertionRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const AS::ASPasskeyAssertionCredential> credential, CompletionHandler completionHandler) override;
  void completeRegistrationRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const AS::ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) override;
  void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const AS::ASOneTimeCodeCredential> credential,
                                                        CompletionHandler completionHandler) override;
  void cancelRequestWithError(const foundation::NSError& error) override;

  // The first ending ("completion password", "cancellation ASExtensionErrorDomain 1"), if any.
  std::optional<std::string> ending() const;
  const std::shared_ptr<AS::ASCredentialProviderExtensionContext>& context() const { return context_; }

 private:
  // Records `ending` as the first one; false, with the log line, when there was one.
  bool admit(const std::string& ending);
  // Passes a completion on, or drops it and answers its handler with false.
  template <class Complete>
  void complete(const char* kind, CompletionHandler handler, Complete pass);

  std::shared_ptr<AS::ASCredentialProviderExtensionContext> context_;
  mutable std::mutex mutex_;
  std::optional<std::string> first_;
};

}  // namespace AutoFillEngine
