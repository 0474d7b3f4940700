#pragma once

// The extension context of a request that came over the system channel (system_channel.h): each
// ending is one message to the system, and the system's answers to completion handlers come
// back, in the order of the completions, through answerCompletionHandler(). Main actor only.

#include <deque>
#include <memory>

#include "platform/authentication_services/extension_context.h"
#include "platform/authentication_services/system_channel.h"
#include "platform/authentication_services/system_channel_codec.h"

namespace authentication_services {

class ChannelExtensionContext final : public ASCredentialProviderExtensionContext {
 public:
  explicit ChannelExtensionContext(std::shared_ptr<SystemChannel> channel);

  void completeRequestWithSelectedCredential(std::shared_ptr<const ASPasswordCredential> credential,
                                             CompletionHandler completionHandler) override;
  void completeAssertionRequestWithSelectedPasskeyCredential(std::shared_ptr<const ASPasskeyAssertionCredential> credential,
                                                             CompletionHandler completionHandler) override;
  void completeRegistrationRequestWithSelectedPasskeyCredential(
      std::shared_ptr<const ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) override;
  void completeOneTimeCodeRequestWithSelectedCredential(std::shared_ptr<const ASOneTimeCodeCredential> credential,
                                                        CompletionHandler completionHandler) override;
  void cancelRequestWithError(const foundation::NSError& error) override;

  // The system's answer for the oldest completion that has none yet: its handler, if it was
  // given one, is called with `value`. An answer without a completion waiting is logged and
  // dropped.
  void answerCompletionHandler(bool value);
  // Whether an ending has been sent.
  bool hasEnded() const { return ended_; }

 private:
  void complete(CompletionKind kind, std::shared_ptr<const ASAuthorizationCredential> credential,
                CompletionHandler handler);
  void send(const MessageFromExtension& message);

  std::shared_ptr<SystemChannel> channel_;
  std::deque<CompletionHandler> waiting_;  // one per completion sent; empty: it came without a handler
  bool ended_ = false;
};

}  // namespace authentication_services
