/*
 * Turns the endings of a request into encoded lines on the system channel and routes the system's
 * answers back to the waiting handlers. The public completion methods only choose a
 * CompletionKind; complete() queues the handler and send() encodes and sends. A cancellation goes
 * straight to send(), since it has no handler to wait for.
 */
#include "platform/authentication_services/channel_extension_context.h"

#include <stdexcept>

#include "platform/log/logger.h"

namespace authentication_services {
namespace {

// The logger is allocated once and not deleted, so it can still be used while other static objects
// are being destroyed.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("AuthenticationServices", "system-channel");
  return *logger;
}

}  // namespace

ChannelExtensionContext::ChannelExtensionContext(std::shared_ptr<SystemChannel> channel) : channel_(std::move(channel)) {}

void ChannelExtensionContext::send(const MessageFromExtension& message) {
  // Set before encoding and sending, so hasEnded() is true even when the channel turns out to be
  // closed.
  ended_ = true;
  std::string line;
  try {
    line = encodeLine(message);
  } catch (const std::invalid_argument& e) {
    // Texts reach us from JSON, so this cannot happen; if it did, the request still ends.
    log().error("Could not encode the ending (%{public}@): cancelling the request", e.what());
    line = encodeLine(MessageFromExtension(CancellationMessage{ASExtensionError::error(ASExtensionError::Code::failed)}));
  }
  if (!channel_->send(line)) log().error("The system channel is closed: the ending was not delivered");
}

void ChannelExtensionContext::complete(CompletionKind kind, std::shared_ptr<const ASAuthorizationCredential> credential,
                                       CompletionHandler handler) {
  // Queued before sending, so an answer finds its handler however soon it comes. Empty handlers
  // are queued too; otherwise the answer to a completion without one would reach the next
  // completion's handler.
  waiting_.push_back(std::move(handler));
  send(CompletionMessage{kind, std::move(credential)});
}

void ChannelExtensionContext::completeRequestWithSelectedCredential(std::shared_ptr<const ASPasswordCredential> credential,
                                                                    CompletionHandler completionHandler) {
  complete(CompletionKind::password, std::move(credential), std::move(completionHandler));
}

void ChannelExtensionContext::completeAssertionRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const ASPasskeyAssertionCredential> credential, CompletionHandler completionHandler) {
  complete(CompletionKind::passkeyAssertion, std::move(credential), std::move(completionHandler));
}

void ChannelExtensionContext::completeRegistrationRequestWithSelectedPasskeyCredential(
    std::shared_ptr<const ASPasskeyRegistrationCredential> credential, CompletionHandler completionHandler) {
  complete(CompletionKind::passkeyRegistration, std::move(credential), std::move(completionHandler));
}

void ChannelExtensionContext::completeOneTimeCodeRequestWithSelectedCredential(
    std::shared_ptr<const ASOneTimeCodeCredential> credential, CompletionHandler completionHandler) {
  complete(CompletionKind::oneTimeCode, std::move(credential), std::move(completionHandler));
}

void ChannelExtensionContext::cancelRequestWithError(const foundation::NSError& error) {
  send(CancellationMessage{error});
}

void ChannelExtensionContext::answerCompletionHandler(bool value) {
  if (waiting_.empty()) {
    log().error("A completion handler's answer without a completion: dropped");
    return;
  }
  // Taken off the queue before the call, so a handler that calls back into this context finds the
  // queue already up to date.
  auto handler = std::move(waiting_.front());
  waiting_.pop_front();
  if (handler) handler(value);
}

}  // namespace authentication_services
