#pragma once

// The extension context: how a credential provider ends the request it was given, with one
// completion or one cancellation. The system then ends the request; a provider makes no
// further call for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/authentication_services/credential.h"
#include "platform/foundation/ns_error.h"

namespace authentication_services {

inline constexpr std::string_view ASExtensionErrorDomain = "ASExtensionErrorDomain";

struct ASExtensionError {
  enum class Code : std::int64_t {
    failed = 0,
    userCanceled = 1,
    userInteractionRequired = 100,
    credentialIdentityNotFound = 101,
  };
  // The NSError of `code` in ASExtensionErrorDomain, without user information.
  static foundation::NSError error(Code code) {
    return foundation::NSError(std::string(ASExtensionErrorDomain), static_cast<std::int64_t>(code));
  }
};

class ASCredentialProviderExtensionContext {
 public:
  // Called by the system once it has taken the credential, with its Boolean, on any thread.
  using CompletionHandler = std::function<void(bool)>;

  virtual ~ASCredentialProviderExtensionContext() = default;

  // Completes a password request; `completionHandler` may be empty.
  virtual void completeRequestWithSelectedCredential(std::shared_ptr<const ASPasswordCredential> credential,
                                                     CompletionHandler completionHandler) = 0;
  virtual void completeAssertionRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const ASPasskeyAssertionCredential> credential, CompletionHandler completionHandler) = 0;
  virtual void completeRegistrationRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) = 0;
  // macOS 15 or later.
  virtual void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const ASOneTimeCodeCredential> credential,
                                                                CompletionHandler completionHandler) = 0;
  virtual void cancelRequestWithError(const foundation::NSError& error) = 0;
};

}  // namespace authentication_services
