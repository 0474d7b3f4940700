/*
 * Turns the text of a request file into a request message and the line that is sent over the
 * channel. The text is parsed to a JSON tree, the members a site would give are rewritten in place
 * to the channel's own, and the tree is then decoded by the channel codec and encoded again from
 * the decoded message. The rewriting has to come before the decoding, because the codec refuses
 * members it does not know. Helpers report a bad member by throwing, and readRequest catches that
 * and returns it as an error text.
 */
#include "tools/autofill_simulator/request_file.h"

#include <fstream>
#include <sstream>

#include "common/encoding/base64.h"
#include "platform/cryptokit/cryptokit.h"

namespace autofill_simulator {
namespace {

namespace AS = authentication_services;
using json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// Thrown by value and not derived from std::exception, so a handler for standard exceptions does
// not catch it. The member is the dotted path from the top of the file, such as
// "request.passkeyAssertion.clientData.challenge".
struct Refusal {
  std::string member;
  std::string reason;
};

// Being noreturn, it lets the code after a failed check go on as if the check held: siteBytes
// dereferences its result right after one.
[[noreturn]] void refuse(std::string member, std::string reason) { throw Refusal{std::move(member), std::move(reason)}; }

Bytes digest(std::span<const std::uint8_t> data) {
  auto d = cryptokit::SHA256::hash(data);
  return Bytes(d.bytes.begin(), d.bytes.end());
}

std::string b64url(const Bytes& bytes) { return encoding::base64url_encode(bytes); }

// The type is checked first because get_ref throws the JSON library's own exception on another
// type, which readRequest does not catch. "AQ" gives the one byte 1; "A=" is refused.
Bytes siteBytes(const json& v, const std::string& path) {
  if (!v.is_string()) refuse(path, "expected base64url bytes");
  auto bytes = encoding::base64_decode(v.get_ref<const std::string&>(), encoding::Base64Alphabet::UrlSafe,
                                       encoding::Base64Padding::Forbidden);
  if (!bytes) refuse(path, "not base64url without padding");
  return *bytes;
}

// {"first", "second"?} of a site to the system's {"saltInput1", "saltInput2"?}.
json salts(const json& values, const std::string& path) {
  // Needed before the loop: key() on an array's iterator throws instead of naming the member.
  if (!values.is_object()) refuse(path, "expected an object");
  json out = json::object();
  for (auto it = values.begin(); it != values.end(); ++it) {
    const std::string at = path + "." + it.key();
    if (it.key() == "first") {
      out["saltInput1"] = b64url(prfSaltOfSiteValue(siteBytes(*it, at)));
    } else if (it.key() == "second") {
      out["saltInput2"] = b64url(prfSaltOfSiteValue(siteBytes(*it, at)));
    } else {
      // Refused here because the result is a new object: a member merely skipped would vanish
      // before the codec could object to it.
      refuse(at, "unknown member");
    }
  }
  // Asked after the loop, so the order of the members does not matter; an empty object and one
  // with just "second" both end here.
  if (!out.contains("saltInput1")) refuse(path + ".first", "missing");
  return out;
}

// Rewrites the PRF values of one passkey body in place. An absent or misshapen "extensionInput" or
// "prf" is left as it is, for the codec to judge.
void sitePrf(json& body, const std::string& path, bool assertion) {
  auto input = body.find("extensionInput");
  if (input == body.end() || !input->is_object()) return;
  auto prf = input->find("prf");
  if (prf == input->end() || !prf->is_object()) return;
  const std::string at = path + ".extensionInput.prf";
  if (auto eval = prf->find("eval"); eval != prf->end()) {
    if (prf->contains("inputValues")) refuse(at + ".eval", "given with inputValues");
    // The salts are complete before the erase, which would leave `eval` pointing at a removed
    // element.
    json values = salts(*eval, at + ".eval");
    prf->erase("eval");
    (*prf)["inputValues"] = std::move(values);
  }
  // Looked up after "eval" has been replaced, since an ordered_json object keeps its members in a
  // vector and erasing or adding one invalidates iterators found earlier.
  if (auto byCredential = prf->find("evalByCredential"); byCredential != prf->end()) {
    if (!assertion) refuse(at + ".evalByCredential", "an assertion's member");
    if (prf->contains("perCredentialInputValues")) refuse(at + ".evalByCredential", "given with perCredentialInputValues");
    if (!byCredential->is_object()) refuse(at + ".evalByCredential", "expected an object");
    json per = json::object();
    for (auto it = byCredential->begin(); it != byCredential->end(); ++it) {
      // The credential ID is carried over as written, and its decoding is left to the codec.
      per[it.key()] = salts(*it, at + ".evalByCredential." + it.key());
    }
    prf->erase("evalByCredential");
    (*prf)["perCredentialInputValues"] = std::move(per);
  }
}

// "clientData" to "clientDataHash", keeping the clientDataJSON written.
void clientData(json& body, const std::string& path, const char* type, std::optional<std::string>& written) {
  auto it = body.find("clientData");
  if (it == body.end()) return;
  const std::string at = path + ".clientData";
  if (body.contains("clientDataHash")) refuse(at, "given with clientDataHash");
  if (!it->is_object()) refuse(at, "expected an object");
  std::optional<std::string> challenge, origin;
  bool crossOrigin = false;
  for (auto m = it->begin(); m != it->end(); ++m) {
    const std::string member = at + "." + m.key();
    if (m.key() == "challenge") {
      // Called for its check alone; the challenge goes into the JSON as the text given, not as the
      // decoded bytes.
      siteBytes(*m, member);
      challenge = m->get<std::string>();
    } else if (m.key() == "origin") {
      if (!m->is_string()) refuse(member, "expected a text");
      origin = m->get<std::string>();
    } else if (m.key() == "crossOrigin") {
      if (!m->is_boolean()) refuse(member, "expected true or false");
      crossOrigin = m->get<bool>();
    } else {
      refuse(member, "unknown member");
    }
  }
  if (!challenge) refuse(at + ".challenge", "missing");
  if (!origin) refuse(at + ".origin", "missing");
  // The members in the order browsers write them.
  std::string text = std::string(R"({"type":")") + type + R"(","challenge":)" + json(*challenge).dump() +
                     R"(,"origin":)" + json(*origin).dump() + R"(,"crossOrigin":)" + (crossOrigin ? "true" : "false") + "}";
  body.erase("clientData");
  // The hash covers the exact bytes of the text kept in `written`, so any change of spacing,
  // escaping or member order changes it, and the text may be moved away only after this line.
  body["clientDataHash"] = b64url(digest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  written = std::move(text);
}

// Applies both rewritings wherever a passkey body can stand: under "request" by kind, and in
// "parameters", which counts as an assertion. Parts of another shape are passed over without an
// error, because the codec reads the whole tree next.
void conveniences(json& message, std::optional<std::string>& written) {
  if (!message.is_object()) return;
  if (auto request = message.find("request"); request != message.end() && request->is_object()) {
    for (const char* kind : {"passkeyAssertion", "passkeyRegistration"}) {
      auto body = request->find(kind);
      if (body == request->end() || !body->is_object()) continue;
      const bool assertion = std::string_view(kind) == "passkeyAssertion";
      const std::string path = std::string("request.") + kind;
      clientData(*body, path, assertion ? "webauthn.get" : "webauthn.create", written);
      sitePrf(*body, path, assertion);
    }
  }
  if (auto parameters = message.find("parameters"); parameters != message.end() && parameters->is_object()) {
    clientData(*parameters, "parameters", "webauthn.get", written);
    sitePrf(*parameters, "parameters", true);
  }
}

}  // namespace

// The label is a string_view and so ends without its terminator, which is why the zero byte is
// added by hand. For the value "salt" the hashed message is 12 + 1 + 4 = 17 bytes.
Bytes prfSaltOfSiteValue(std::span<const std::uint8_t> value) {
  static constexpr std::string_view kLabel = "WebAuthn PRF";
  Bytes message(kLabel.begin(), kLabel.end());
  message.push_back(0);
  message.insert(message.end(), value.begin(), value.end());
  return digest(message);
}

std::expected<RequestFile, std::string> readRequest(std::string_view text) {
  auto parsed = AS::parseChannelJSON(text);
  if (!parsed) return std::unexpected(parsed.error().message());
  RequestFile out;
  try {
    conveniences(*parsed, out.clientDataJSON);
  } catch (const Refusal& r) {
    // Built through ChannelError so that a refusal here reads like one of the codec's.
    return std::unexpected(AS::ChannelError{r.member, r.reason}.message());
  }
  auto message = AS::messageToExtension(*parsed);
  if (!message) return std::unexpected(message.error().message());
  if (!std::holds_alternative<AS::ProviderRequestMessage>(*message)) {
    return std::unexpected(std::string("a request file holds a request (\"entry\"), not a handler's answer"));
  }
  out.message = std::get<AS::ProviderRequestMessage>(std::move(*message));
  // Encoded from the decoded message and not copied from the file, so the file's spacing and its
  // site-side members do not reach the channel.
  out.line = AS::encodeLine(out.message);
  return out;
}

std::expected<RequestFile, std::string> readRequestFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string("cannot be read"));
  // One byte more than the limit is asked for, which tells a file of exactly the limit from a
  // larger one without reading the rest. A shorter file ends the read early, and gcount gives its
  // true size.
  std::string text(AS::kMaxChannelLineSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > AS::kMaxChannelLineSize) return std::unexpected(std::string("larger than 1 MiB"));
  return readRequest(text);
}

}  // namespace autofill_simulator
