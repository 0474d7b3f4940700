/*
 * Turns a transport error into one line for the command-line tools: the error's reason picks the
 * wording and the hint, and the socket path is worked out again from the service name.
 */
#include "tools/relay_hints/relay_hints.h"

#include "platform/xpc/runtime_directory.h"

namespace relay_hints {

std::string describeFailure(const xpc::Error& error, const std::string& serviceName) {
  auto path = xpc::socketPathForService(serviceName);
  // Without a path there is no socket to name, so this error replaces the connection's own.
  if (!path) return path.error();  // the runtime directory itself is unusable
  const std::string at = path->string();
  const std::string code = " (error " + std::to_string(error.code) + ")";
  switch (error.reason) {
    case xpc::FailureReason::NoService:
      return "no service listens at " + at + code + ": is KeltoXPCService running?";
    case xpc::FailureReason::Refused:
      return "the service at " + at + " refused the connection" + code + ": signed by another build's key?";
    case xpc::FailureReason::Requirement:
      return "the service at " + at + " fails the code-signing requirement" + code + ": signed by another build's key?";
    case xpc::FailureReason::PeerEnded:
      return "the service at " + at + " ended the connection" + code + ": see the service's log";
    default:
      // Reasons with no fixed hint pass on the transport's text.
      return "the connection to the service at " + at + " failed" + code + ": " + error.localizedDescription;
  }
}

}  // namespace relay_hints
