#pragma once

// The tests' oracle for a request: an extension context that records the one ending (which
// completion with which credential, or the cancellation's error). A second ending fails the
// test, naming both; so does a context destroyed with no ending, unless the test declared the
// request open with `expectOpen()`. The system's completion handlers are called at once,
// later (when the test says), from another thread, or never (kept until the context is
// destroyed: declare the context after the io_context its waiters run on), as set.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/authentication_services/extension_context.h"

namespace authentication_services::testing {

enum class HandlerMode { immediately, later, fromAnotherThread, never };

struct Ending {
  enum class Kind { password, passkeyAssertion, passkeyRegistration, oneTimeCode, cancelled };
  Kind kind;
  std::shared_ptr<const ASAuthorizationCredential> credential;  // nothing for a cancellation
  std::optional<foundation::NSError> error;                     // the cancellation's
};

// "completed password", "cancelled ASExtensionErrorDomain 1", ...
std::string describe(const Ending& ending);

class RecordingExtensionContext final : public ASCredentialProviderExtensionContext {
 public:
  explicit RecordingExtensionContext(HandlerMode mode = HandlerMode::immediately, bool handlerAnswer = true);
  ~RecordingExtensionContext() override;

  void completeRequestWithSelectedCredential(std::shared_ptr<const ASPasswordCredential> credential,
                                             CompletionHandler completionHandler) override;
  void completeAssertionRequestWithSelectedPasskeyCredential(std::shared_ptr<const ASPasskeyAssertionCredential> credential,
                                                             CompletionHandler completionHandler) override;
  void completeRegistrationRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) override;
  void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const ASOneTimeCodeCredential> credential,
                                                        CompletionHandler completionHandler) override;
  void cancelRequestWithError(const foundation::NSError& error) override;

  // The test expects the request to stay open: no ending is no failure.
  void expectOpen();
  void setHandlerMode(HandlerMode mode);

  // The first ending, or nothing yet.
  std::optional<Ending> ending() const;
  // describe() of the ending, or "open".
  std::string outcome() const;
  // Waits up to 10 s for an ending (an ending from another thread).
  bool waitForEnding() const;
  // The credential of a completion of that kind, or null.
  std::shared_ptr<const ASPasswordCredential> password() const;
  std::shared_ptr<const ASPasskeyAssertionCredential> assertion() const;
  std::shared_ptr<const ASPasskeyRegistrationCredential> registration() const;
  std::shared_ptr<const ASOneTimeCodeCredential> oneTimeCode() const;
  // The cancellation's error, or nothing.
  std::optional<foundation::NSError> cancelError() const;
  // Whether the completion came with a handler.
  bool receivedHandler() const;

  // Handlers kept under HandlerMode::later; `callHeldHandlers` calls them on this thread.
  std::size_t heldHandlerCount() const;
  void callHeldHandlers();

 private:
  void record(Ending ending, CompletionHandler handler);

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  HandlerMode mode_;
  bool answer_;
  bool expect_open_ = false;
  std::optional<Ending> ending_;
  bool received_handler_ = false;
  std::vector<CompletionHandler> held_;
  std::vector<CompletionHandler> kept_;  // HandlerMode::never: alive, never called, until destruction
  std::vector<std::thread> threads_;
};

}  // namespace authentication_services::testing
