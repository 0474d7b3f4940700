#pragma once

// The messages of the system channel, the one way the AutoFill system and an extension meet
// (docs/autofill-system.md), and their one codec, used by both sides.
//
// A message is one JSON object on one line: at most 1 MiB before its line feed and 16 levels
// deep; bytes are base64url without padding. Decoding is strict: every member is of its type,
// no member is unknown or given twice, and a refusal names the member ("request.password.user:
// expected a text").
//
// To the extension: the request (entry selector, service identifiers, request, parameters), then
// one Boolean per completion, the answer of that completion's handler. From it: one completion
// (kind, credential) or one cancellation (domain, code, user info).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/authentication_services/credential.h"
#include "platform/authentication_services/request.h"
#include "platform/authentication_services/service_identifier.h"
#include "platform/foundation/ns_error.h"

namespace authentication_services {

inline constexpr std::size_t kMaxChannelLineSize = 1024 * 1024;
inline constexpr int kMaxChannelDepth = 16;

// The seven entry methods of a credential provider, named by the system's selectors.
enum class ProviderEntry {
  prepareCredentialList,                // "prepareCredentialListForServiceIdentifiers:"
  prepareCredentialListWithParameters,  // "prepareCredentialListForServiceIdentifiers:requestParameters:"
  prepareOneTimeCodeCredentialList,     // "prepareOneTimeCodeCredentialListForServiceIdentifiers:"
  prepareInterfaceForExtensionConfiguration,  // "prepareInterfaceForExtensionConfiguration"
  provideCredentialWithoutUserInteraction,    // "provideCredentialWithoutUserInteractionForRequest:"
  prepareInterfaceToProvideCredential,        // "prepareInterfaceToProvideCredentialForRequest:"
  prepareInterfaceForPasskeyRegistration,     // "prepareInterfaceForPasskeyRegistration:"
};

std::string_view selectorOf(ProviderEntry entry);
std::optional<ProviderEntry> entryForSelector(std::string_view selector);
// Whether the entry shows an interface (every entry but the one without user interaction).
bool isInteractive(ProviderEntry entry);

// What the system asks. The list entries carry `serviceIdentifiers` (and the second one
// `parameters`); the three request entries carry `request`; the configuration carries nothing.
struct ProviderRequestMessage {
  ProviderEntry entry = ProviderEntry::prepareInterfaceForExtensionConfiguration;
  std::vector<ASCredentialServiceIdentifier> serviceIdentifiers;
  std::optional<ASPasskeyCredentialRequestParameters> parameters;
  std::shared_ptr<const ASCredentialRequest> request;
};

// The system's answer to the handler of one completion, in the order of the completions.
struct CompletionHandlerAnswer {
  bool value = false;
};

using MessageToExtension = std::variant<ProviderRequestMessage, CompletionHandlerAnswer>;

enum class CompletionKind { password, passkeyAssertion, passkeyRegistration, oneTimeCode };
std::string_view nameOf(CompletionKind kind);

// A completion: the credential's dynamic type matches `kind`.
struct CompletionMessage {
  CompletionKind kind = CompletionKind::password;
  std::shared_ptr<const ASAuthorizationCredential> credential;
};

struct CancellationMessage {
  foundation::NSError error;
};

using MessageFromExtension = std::variant<CompletionMessage, CancellationMessage>;

// Why a line was refused: the member (a path such as "request.password.user", empty for the
// line itself) and the reason.
struct ChannelError {
  std::string member;
  std::string reason;
  // "member: reason", or the reason alone.
  std::string message() const;
  friend bool operator==(const ChannelError&, const ChannelError&) = default;
};

// The message as one line, line feed included. Texts must be UTF-8 (they come from JSON and the
// system's own values); one that is not throws std::invalid_argument.
std::string encodeLine(const MessageToExtension& message);
std::string encodeLine(const MessageFromExtension& message);

// The JSON object of a message (the simulator prints and edits these).
nlohmann::ordered_json toJSON(const MessageToExtension& message);
nlohmann::ordered_json toJSON(const MessageFromExtension& message);

// A line (its line feed may be left off) to a message, strictly.
std::expected<MessageToExtension, ChannelError> decodeMessageToExtension(std::string_view line);
std::expected<MessageFromExtension, ChannelError> decodeMessageFromExtension(std::string_view line);

// Parses a line as JSON within the channel's limits (size, depth, no member given twice).
std::expected<nlohmann::ordered_json, ChannelError> parseChannelJSON(std::string_view text);
// The same decoders over JSON already parsed.
std::expected<MessageToExtension, ChannelError> messageToExtension(const nlohmann::ordered_json& value);
std::expected<MessageFromExtension, ChannelError> messageFromExtension(const nlohmann::ordered_json& value);

}  // namespace authentication_services
