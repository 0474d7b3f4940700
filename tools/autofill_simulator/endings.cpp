/*
 * Turns the message that ends a request into a one-line report or into the JSON a site would get.
 * Both functions first tell cancellation from completion, then find the credential's concrete
 * class by dynamic_cast, and the first match decides the output. Binary fields leave as base64url
 * text. The JSON type keeps keys in the order they are written here.
 */
#include "tools/autofill_simulator/endings.h"

#include "common/encoding/base64.h"

namespace autofill_simulator {
namespace {

namespace AS = authentication_services;
using json = nlohmann::ordered_json;

std::string b64url(std::span<const std::uint8_t> bytes) { return encoding::base64url_encode(bytes); }
// Views the characters as bytes so that text such as clientDataJSON takes the same encoding path.
std::string b64url(std::string_view text) {
  return b64url(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Characters, as a person counts them: code points of UTF-8.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and aren't counted: "é" is C3 A9, where C3
  // counts and A9 doesn't, giving 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Passwords and one-time codes appear only as a length, so the line can be logged without them.
std::string firstLine(const AS::MessageFromExtension& ending) {
  if (const auto* c = std::get_if<AS::CancellationMessage>(&ending)) {
    return "cancelled: " + c->error.domain() + " " + std::to_string(c->error.code()) + " (" +
           c->error.localizedDescription() + ")";
  }
  const auto& completion = std::get<AS::CompletionMessage>(ending);
  std::string line = "completed: " + std::string(AS::nameOf(completion.kind));
  // A null pointer fails each cast below, so the line then ends after the kind, as it does for a
  // credential of another class.
  const auto* credential = completion.credential.get();
  if (const auto* p = dynamic_cast<const AS::ASPasswordCredential*>(credential)) {
    // Dumping the user name as JSON adds the quotes and escapes line breaks and quotes inside it,
    // which keeps the report on one line.
    return line + " for " + json(p->user).dump() + ", " + std::to_string(characters(p->password)) + " characters";
  }
  if (const auto* c = dynamic_cast<const AS::ASOneTimeCodeCredential*>(credential)) {
    return line + ", " + std::to_string(characters(c->code)) + " digits";
  }
  if (const auto* a = dynamic_cast<const AS::ASPasskeyAssertionCredential*>(credential)) {
    return line + " for " + a->relyingParty + ", credential " + b64url(a->credentialID) +
           (a->extensionOutput && a->extensionOutput->prf ? ", with PRF results" : "");
  }
  if (const auto* r = dynamic_cast<const AS::ASPasskeyRegistrationCredential*>(credential)) {
    return line + " for " + r->relyingParty + ", credential " + b64url(r->credentialID) +
           (r->extensionOutput && r->extensionOutput->prf ? ", PRF supported" : "");
  }
  return line;
}

// The signature of an assertion covers a hash of clientDataJSON, so the text must be the very
// bytes that were hashed; it is encoded as given, not parsed and written again.
std::optional<json> webauthnJSON(const AS::MessageFromExtension& ending, const std::string& clientDataJSON) {
  const auto* completion = std::get_if<AS::CompletionMessage>(&ending);
  if (!completion) return std::nullopt;
  const auto* credential = completion->credential.get();
  if (const auto* a = dynamic_cast<const AS::ASPasskeyAssertionCredential*>(credential)) {
    // Starts as an empty object so that clientExtensionResults is {} rather than null when there
    // is no PRF output.
    json results = json::object();
    if (a->extensionOutput && a->extensionOutput->prf) {
      json prf{{"first", b64url(a->extensionOutput->prf->first.bytes())}};
      // The second value exists only if two inputs were evaluated; the key is left out otherwise,
      // not set to null.
      if (a->extensionOutput->prf->second) prf["second"] = b64url(a->extensionOutput->prf->second->bytes());
      results["prf"] = json{{"results", std::move(prf)}};
    }
    // id and rawId carry the same text, since the JSON form writes the raw bytes as base64url too.
    return json{{"id", b64url(a->credentialID)},
                {"rawId", b64url(a->credentialID)},
                {"type", "public-key"},
                {"response",
                 {{"clientDataJSON", b64url(clientDataJSON)},
                  {"authenticatorData", b64url(a->authenticatorData)},
                  {"signature", b64url(a->signature)},
                  {"userHandle", b64url(a->userHandle)}}},
                {"authenticatorAttachment", "platform"},
                {"clientExtensionResults", std::move(results)}};
  }
  if (const auto* r = dynamic_cast<const AS::ASPasskeyRegistrationCredential*>(credential)) {
    json results = json::object();
    if (r->extensionOutput && r->extensionOutput->prf) {
      // Unlike an assertion, a registration says whether PRF is supported, and may do so without
      // any values: the result is then {"prf":{"enabled":true}} with no results key.
      json prf{{"enabled", r->extensionOutput->prf->isSupported}};
      if (r->extensionOutput->prf->first) {
        json values{{"first", b64url(r->extensionOutput->prf->first->bytes())}};
        // Nested under the first value, so a second one is never reported alone.
        if (r->extensionOutput->prf->second) values["second"] = b64url(r->extensionOutput->prf->second->bytes());
        prf["results"] = std::move(values);
      }
      results["prf"] = std::move(prf);
    }
    return json{{"id", b64url(r->credentialID)},
                {"rawId", b64url(r->credentialID)},
                {"type", "public-key"},
                {"response",
                 {{"clientDataJSON", b64url(clientDataJSON)},
                  {"attestationObject", b64url(r->attestationObject)},
                  {"transports", {"internal", "hybrid"}}}},
                {"authenticatorAttachment", "platform"},
                {"clientExtensionResults", std::move(results)}};
  }
  // Completions with a password, a one-time code or no credential have no WebAuthn form.
  return std::nullopt;
}

}  // namespace autofill_simulator
