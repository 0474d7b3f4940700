/*
 * Translates the channel's messages between typed values and single lines of JSON, in both
 * directions. Writing goes from toJSON through the per-type JSON builders to line(), and throws
 * std::invalid_argument when a message contradicts itself. Reading first parses the text with
 * limits on size, depth and repeated keys, then walks the JSON with Members, which notes each
 * member read so that leftovers can be refused. Faults found on that walk travel as a thrown
 * Refusal and become a ChannelError in guarded(). Writer and reader share the same entry
 * predicates and kind names, so a change to one side needs the matching change on the other.
 */
#include "platform/authentication_services/system_channel_codec.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "common/encoding/base64.h"

namespace authentication_services {
namespace {

using json = nlohmann::ordered_json;
using Type = ASCredentialServiceIdentifier::IdentifierType;

// Pairs an entry with the selector text that stands for it on the wire. Both lookups, selectorOf
// and entryForSelector, scan the table below, so an entry without a row can be neither named nor
// recognised.
struct EntryName {
  ProviderEntry entry;
  std::string_view selector;
};
constexpr EntryName kEntries[] = {
    {ProviderEntry::prepareCredentialList, "prepareCredentialListForServiceIdentifiers:"},
    {ProviderEntry::prepareCredentialListWithParameters, "prepareCredentialListForServiceIdentifiers:requestParameters:"},
    {ProviderEntry::prepareOneTimeCodeCredentialList, "prepareOneTimeCodeCredentialListForServiceIdentifiers:"},
    {ProviderEntry::prepareInterfaceForExtensionConfiguration, "prepareInterfaceForExtensionConfiguration"},
    {ProviderEntry::provideCredentialWithoutUserInteraction, "provideCredentialWithoutUserInteractionForRequest:"},
    {ProviderEntry::prepareInterfaceToProvideCredential, "prepareInterfaceToProvideCredentialForRequest:"},
    {ProviderEntry::prepareInterfaceForPasskeyRegistration, "prepareInterfaceForPasskeyRegistration:"},
};

// Decides for both toJSON and toExtension whether "serviceIdentifiers" belongs to the message.
// Since the reader refuses members it did not read, the two sides must agree on this.
bool takesServiceIdentifiers(ProviderEntry e) {
  return e == ProviderEntry::prepareCredentialList || e == ProviderEntry::prepareCredentialListWithParameters ||
         e == ProviderEntry::prepareOneTimeCodeCredentialList;
}
// The same kind of switch for "request": the writer demands a request for these entries and the
// reader requires the member.
bool takesRequest(ProviderEntry e) {
  return e == ProviderEntry::provideCredentialWithoutUserInteraction ||
         e == ProviderEntry::prepareInterfaceToProvideCredential ||
         e == ProviderEntry::prepareInterfaceForPasskeyRegistration;
}

// Searched by name only, so the order here carries no meaning, but request() compares against
// these exact texts.
constexpr std::string_view kRequestKinds[] = {"password", "passkeyAssertion", "passkeyRegistration", "oneTimeCode"};
// The position is the numeric value of the CompletionKind: nameOf indexes with it and
// fromExtension casts the index back. Reordering this list without the enum would swap the kinds.
constexpr std::string_view kCompletionKinds[] = {"password", "passkeyAssertion", "passkeyRegistration", "oneTimeCode"};

// --- writing ---------------------------------------------------------------------------------

std::string b64(const Bytes& bytes) { return encoding::base64url_encode(bytes); }
std::string b64(std::span<const std::uint8_t> bytes) { return encoding::base64url_encode(bytes); }

json serviceIdentifierJSON(const ASCredentialServiceIdentifier& s) {
  return json{{"identifier", s.identifier}, {"type", s.type == Type::URL ? "URL" : "domain"}};
}

json inputValuesJSON(const ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues& v) {
  json out{{"saltInput1", b64(v.saltInput1)}};
  if (v.saltInput2) out["saltInput2"] = b64(*v.saltInput2);
  return out;
}

// Keeps three states apart: no PRF input (the caller leaves out "prf"), PRF input without values
// (an empty object) and PRF input with values. assertionPrf() restores the same distinction.
json assertionPrfJSON(const ASAuthorizationPublicKeyCredentialPRFAssertionInput& prf) {
  json out = json::object();
  if (prf.inputValues) out["inputValues"] = inputValuesJSON(*prf.inputValues);
  if (prf.perCredentialInputValues) {
    json per = json::object();
    // JSON keys have to be text, so the raw credential ID becomes a base64url key, which the
    // reader decodes again.
    for (const auto& [id, values] : *prf.perCredentialInputValues) per[b64(id)] = inputValuesJSON(values);
    out["perCredentialInputValues"] = std::move(per);
  }
  return out;
}

// The allowed credentials are written even when there are none, as an empty array; the reader
// takes a missing member to mean the same.
json parametersJSON(const ASPasskeyCredentialRequestParameters& p) {
  json allowed = json::array();
  for (const auto& id : p.allowedCredentials) allowed.push_back(b64(id));
  json out{{"relyingPartyIdentifier", p.relyingPartyIdentifier},
           {"clientDataHash", b64(p.clientDataHash)},
           {"userVerificationPreference", p.userVerificationPreference},
           {"allowedCredentials", std::move(allowed)}};
  // An extension input without "prf" is still written, as an empty object, so its presence
  // survives the round trip.
  if (p.extensionInput) {
    json input = json::object();
    if (p.extensionInput->prf) input["prf"] = assertionPrfJSON(*p.extensionInput->prf);
    out["extensionInput"] = std::move(input);
  }
  return out;
}

// Leaves the member out altogether when the identity has no record identifier, which
// recordIdentifier() reads back as nullopt.
void putRecordIdentifier(json& out, const ASCredentialIdentity& identity) {
  if (identity.recordIdentifier()) out["recordIdentifier"] = *identity.recordIdentifier();
}

// Builds an object with a single member, named after the kind of request, whose value holds the
// details. The declared type picks the case, and the dynamic_casts then check that the identity
// really is of that kind, so a mismatched pair throws instead of being sent under the wrong name.
json requestJSON(const ASCredentialRequest& request) {
  const auto& identity = request.credentialIdentity();
  auto refuse = [] { throw std::invalid_argument("a request whose identity is not of the request's kind"); };
  if (!identity) refuse();
  switch (request.type()) {
    case ASCredentialRequestType::password: {
      const auto* id = dynamic_cast<const ASPasswordCredentialIdentity*>(identity.get());
      if (!id) refuse();
      json body{{"serviceIdentifier", serviceIdentifierJSON(id->serviceIdentifier())}, {"user", id->user()}};
      putRecordIdentifier(body, *id);
      // nlohmann turns a braced list of pairs that each start with a string into an object, so
      // this yields {"password": {...}} and not an array.
      return json{{"password", std::move(body)}};
    }
    case ASCredentialRequestType::oneTimeCode: {
      const auto* id = dynamic_cast<const ASOneTimeCodeCredentialIdentity*>(identity.get());
      if (!id) refuse();
      json body{{"serviceIdentifier", serviceIdentifierJSON(id->serviceIdentifier())}, {"label", id->label()}};
      putRecordIdentifier(body, *id);
      return json{{"oneTimeCode", std::move(body)}};
    }
    case ASCredentialRequestType::passkeyAssertion:
    case ASCredentialRequestType::passkeyRegistration: {
      const auto* id = dynamic_cast<const ASPasskeyCredentialIdentity*>(identity.get());
      // The request itself is cast as well, since the hash, the algorithms and the extension input
      // belong to the passkey request and not to its identity.
      const auto* passkey = dynamic_cast<const ASPasskeyCredentialRequest*>(&request);
      if (!id || !passkey) refuse();
      const bool assertion = request.type() == ASCredentialRequestType::passkeyAssertion;
      json algorithms = json::array();
      for (auto a : passkey->supportedAlgorithms()) algorithms.push_back(a);
      json body{{"relyingPartyIdentifier", id->relyingPartyIdentifier()},
                {"userName", id->userName()},
                {"credentialID", b64(id->credentialID())},
                {"userHandle", b64(id->userHandle())}};
      // The JSON type keeps insertion order, so this call's place decides where the member shows
      // up in the line. The reader looks members up by name and accepts any order.
      putRecordIdentifier(body, *id);
      body["clientDataHash"] = b64(passkey->clientDataHash());
      body["userVerificationPreference"] = passkey->userVerificationPreference();
      body["supportedAlgorithms"] = std::move(algorithms);
      if (const auto& input = passkey->extensionInput()) {
        json extension = json::object();
        if (assertion) {
          // The extension input is a variant. The alternative it holds has to fit the request
          // type: a registration input in an assertion request is refused, and the other way
          // round.
          const auto* a = std::get_if<ASPasskeyAssertionCredentialExtensionInput>(&*input);
          if (!a) refuse();
          if (a->prf) extension["prf"] = assertionPrfJSON(*a->prf);
        } else {
          const auto* r = std::get_if<ASPasskeyRegistrationCredentialExtensionInput>(&*input);
          if (!r) refuse();
          if (r->prf) {
            json prf = json::object();
            // A registration carries one set of input values and no values per credential, so
            // assertionPrfJSON cannot be used here.
            if (r->prf->inputValues) prf["inputValues"] = inputValuesJSON(*r->prf->inputValues);
            extension["prf"] = std::move(prf);
          }
        }
        body["extensionInput"] = std::move(extension);
      }
      return json{{assertion ? "passkeyAssertion" : "passkeyRegistration", std::move(body)}};
    }
  }
  // A type that matched no case ends here. The lambda throws, so the return below only gives the
  // function a formal end.
  refuse();
  return {};
}

// Checks the credential against the completion's kind before reading from it. A dynamic_cast of a
// null pointer gives null, so a completion without a credential is refused by the same test as one
// of the wrong class.
json credentialJSON(CompletionKind kind, const ASAuthorizationCredential* credential) {
  auto refuse = [] { throw std::invalid_argument("a completion whose credential is not of its kind"); };
  switch (kind) {
    case CompletionKind::password: {
      const auto* c = dynamic_cast<const ASPasswordCredential*>(credential);
      if (!c) refuse();
      return json{{"user", c->user}, {"password", c->password}};
    }
    case CompletionKind::oneTimeCode: {
      const auto* c = dynamic_cast<const ASOneTimeCodeCredential*>(credential);
      if (!c) refuse();
      return json{{"code", c->code}};
    }
    case CompletionKind::passkeyAssertion: {
      const auto* c = dynamic_cast<const ASPasskeyAssertionCredential*>(credential);
      if (!c) refuse();
      json out{{"userHandle", b64(c->userHandle)},       {"relyingParty", c->relyingParty},
               {"signature", b64(c->signature)},         {"clientDataHash", b64(c->clientDataHash)},
               {"authenticatorData", b64(c->authenticatorData)}, {"credentialID", b64(c->credentialID)}};
      if (c->extensionOutput) {
        json extension = json::object();
        if (c->extensionOutput->prf) {
          json prf{{"first", b64(c->extensionOutput->prf->first.bytes())}};
          // For an assertion the first output has to exist once there is a PRF output; only the
          // second may be missing.
          if (c->extensionOutput->prf->second) prf["second"] = b64(c->extensionOutput->prf->second->bytes());
          extension["prf"] = std::move(prf);
        }
        out["extensionOutput"] = std::move(extension);
      }
      return out;
    }
    case CompletionKind::passkeyRegistration: {
      const auto* c = dynamic_cast<const ASPasskeyRegistrationCredential*>(credential);
      if (!c) refuse();
      json out{{"relyingParty", c->relyingParty},
               {"clientDataHash", b64(c->clientDataHash)},
               {"credentialID", b64(c->credentialID)},
               {"attestationObject", b64(c->attestationObject)}};
      if (c->extensionOutput) {
        json extension = json::object();
        if (const auto& prf = c->extensionOutput->prf) {
          // An empty object is a meaningful answer here: registrationOutput() reads it as PRF
          // being supported but not evaluated.
          json p = json::object();
          if (prf->first) p["first"] = b64(prf->first->bytes());
          if (prf->second) p["second"] = b64(prf->second->bytes());
          extension["prf"] = std::move(p);
        }
        out["extensionOutput"] = std::move(extension);
      }
      return out;
    }
  }
  refuse();
  return {};
}

// Turns a value into exactly one line. The compact dump adds no line breaks and JSON escapes those
// inside texts, so the only raw line feed is the one appended, and the receiver can split on it.
// The strict handler throws on bytes that are not UTF-8 instead of replacing them, and that error
// is rethrown as std::invalid_argument, like the other faults of a message.
std::string line(const json& value) {
  try {
    return value.dump(-1, ' ', false, json::error_handler_t::strict) + "\n";
  } catch (const json::exception&) {
    throw std::invalid_argument("a text of the message is not UTF-8");
  }
}

// --- reading ---------------------------------------------------------------------------------

struct Refusal {
  // Dotted path of the member at fault, such as "request.password.user"; empty when the fault
  // concerns the message as a whole.
  std::string member;
  std::string reason;
};

// Leaves the reading functions from any depth; guarded() catches the Refusal. Being noreturn, it
// lets functions such as integer() end without a return value.
[[noreturn]] void refuse(std::string member, std::string reason) { throw Refusal{std::move(member), std::move(reason)}; }

// Without the test for an empty base, members of the outermost object would be reported with a
// leading dot, as ".entry" instead of "entry".
std::string join(const std::string& base, std::string_view key) {
  return base.empty() ? std::string(key) : base + "." + std::string(key);
}

// The members of one object, each read at most once; `finish` refuses any left unread.
class Members {
 public:
  // Holds a reference to the JSON value, which must therefore outlive this object. The type is
  // checked here, so the lookups below can rely on having an object.
  Members(const json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value.is_object()) refuse(path_, "expected an object");
  }
  const std::string& path() const { return path_; }
  std::string path(std::string_view key) const { return join(path_, key); }
  // Only looks and does not mark the member as read. A member that was merely asked about still
  // has to be fetched through optional() or required(), or finish() refuses it.
  bool has(std::string_view key) const {
    auto it = value_.find(key);
    return it != value_.end() && !it->is_null();
  }
  // The member, or null when it is absent or null.
  const json* optional(std::string_view key) {
    auto it = value_.find(key);
    if (it == value_.end()) return nullptr;
    // Noted before the test for null, so an explicit null counts as read and finish() accepts it
    // just like a missing member.
    read_.insert(std::string(key));
    return it->is_null() ? nullptr : &*it;
  }
  const json& required(std::string_view key) {
    const json* v = optional(key);
    if (!v) refuse(path(key), "missing");
    return *v;
  }
  // To be called after the last member was fetched; an earlier call would refuse members that are
  // still to be read. This is what turns a misspelt optional member into an error instead of a
  // silent default.
  void finish() const {
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      if (!read_.contains(it.key())) refuse(path(it.key()), "unknown member");
    }
  }

 private:
  const json& value_;
  std::string path_;
  std::set<std::string, std::less<>> read_;
};

// The type is tested before get(), because a mismatch there would throw nlohmann's own exception,
// which guarded() does not catch. The other value readers follow the same rule.
std::string text(const json& v, const std::string& path) {
  if (!v.is_string()) refuse(path, "expected a text");
  return v.get<std::string>();
}

bool boolean(const json& v, const std::string& path) {
  if (!v.is_boolean()) refuse(path, "expected true or false");
  return v.get<bool>();
}

// Accepts any JSON number whose value is whole and fits a signed 64-bit integer, however it is
// spelt: 7 and 7.0 both give 7, while 1.5 is refused.
std::int64_t integer(const json& v, const std::string& path) {
  // Unsigned values come first, because is_number_integer() is true for them too. Without the
  // range test, 18446744073709551615 would turn into -1 in the cast.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      refuse(path, "a whole number that does not fit 64 bits");
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The bounds are 2^63 and -2^63, both exact as doubles. The upper one is excluded because the
    // largest signed value is 2^63 - 1; the lower one fits and is allowed. The cast is undefined
    // outside this range, so the test has to come first.
    if (std::isfinite(d) && std::trunc(d) == d && d < 9223372036854775808.0 && d >= -9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
    refuse(path, "expected a whole number that fits 64 bits");
  }
  refuse(path, "expected a whole number");
}

// Decodes the URL-safe alphabet without padding, the form the reader demands for every binary
// member. Text that ends in "=" is refused.
Bytes bytes(const json& v, const std::string& path) {
  if (!v.is_string()) refuse(path, "expected base64url bytes");
  auto decoded = encoding::base64_decode(v.get_ref<const std::string&>(), encoding::Base64Alphabet::UrlSafe,
                                         encoding::Base64Padding::Forbidden);
  if (!decoded) refuse(path, "not base64url without padding");
  return std::move(*decoded);
}

// Reads an array by calling `each` on every element with a path that names its index, such as
// "allowedCredentials[2]", so a fault points at the exact element. The element type of the result
// is whatever `each` returns; the call inside decltype is never run.
template <class F>
auto elements(const json& v, const std::string& path, F each) {
  if (!v.is_array()) refuse(path, "expected an array");
  std::vector<decltype(each(v, path))> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out.push_back(each(v[i], path + "[" + std::to_string(i) + "]"));
  return out;
}

// Both members are required. The type has to match one of two spellings exactly, including case,
// so "url" is refused.
ASCredentialServiceIdentifier serviceIdentifier(const json& v, const std::string& path) {
  Members m(v, path);
  ASCredentialServiceIdentifier out;
  out.identifier = text(m.required("identifier"), m.path("identifier"));
  std::string type = text(m.required("type"), m.path("type"));
  if (type == "URL") {
    out.type = Type::URL;
  } else if (type == "domain") {
    out.type = Type::domain;
  } else {
    refuse(m.path("type"), "expected \"URL\" or \"domain\"");
  }
  m.finish();
  return out;
}

// Takes the caller's Members rather than the raw JSON, so that the member is marked as read in the
// object whose finish() runs later.
std::optional<std::string> recordIdentifier(Members& m) {
  const json* v = m.optional("recordIdentifier");
  if (!v) return std::nullopt;
  return text(*v, m.path("recordIdentifier"));
}

ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues inputValues(const json& v, const std::string& path) {
  Members m(v, path);
  ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues out;
  out.saltInput1 = bytes(m.required("saltInput1"), m.path("saltInput1"));
  if (const json* second = m.optional("saltInput2")) out.saltInput2 = bytes(*second, m.path("saltInput2"));
  m.finish();
  return out;
}

ASAuthorizationPublicKeyCredentialPRFAssertionInput assertionPrf(const json& v, const std::string& path) {
  Members m(v, path);
  ASAuthorizationPublicKeyCredentialPRFAssertionInput out;
  if (const json* values = m.optional("inputValues")) out.inputValues = inputValues(*values, m.path("inputValues"));
  if (const json* per = m.optional("perCredentialInputValues")) {
    // Checks that the value is an object before the loop below walks its keys.
    Members perMembers(*per, m.path("perCredentialInputValues"));
    std::map<Bytes, ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues> map;
    for (auto it = per->begin(); it != per->end(); ++it) {
      const std::string at = perMembers.path(it.key());
      // The key is wrapped in a JSON string so that bytes() can decode it; a key that is not
      // base64url is reported under its own path.
      Bytes id = bytes(json(it.key()), at);
      // required() refuses a null value here. The loop fetches every key, so there is nothing left
      // for a finish() to find.
      map.emplace(std::move(id), inputValues(perMembers.required(it.key()), at));
    }
    out.perCredentialInputValues = std::move(map);
  }
  m.finish();
  return out;
}

ASPasskeyAssertionCredentialExtensionInput assertionExtensionInput(const json& v, const std::string& path) {
  Members m(v, path);
  ASPasskeyAssertionCredentialExtensionInput out;
  if (const json* prf = m.optional("prf")) out.prf = assertionPrf(*prf, m.path("prf"));
  m.finish();
  return out;
}

// Differs from the assertion form in the "prf" object, which takes only "inputValues";
// "perCredentialInputValues" is refused there as an unknown member.
ASPasskeyRegistrationCredentialExtensionInput registrationExtensionInput(const json& v, const std::string& path) {
  Members m(v, path);
  ASPasskeyRegistrationCredentialExtensionInput out;
  if (const json* prf = m.optional("prf")) {
    Members p(*prf, m.path("prf"));
    ASAuthorizationPublicKeyCredentialPRFRegistrationInput input;
    if (const json* values = p.optional("inputValues")) input.inputValues = inputValues(*values, p.path("inputValues"));
    p.finish();
    out.prf = std::move(input);
  }
  m.finish();
  return out;
}

// Missing or null gives "preferred". Any other value than the three texts is refused, so later
// code sees one of these three.
std::string userVerification(Members& m) {
  const json* v = m.optional("userVerificationPreference");
  if (!v) return "preferred";
  std::string value = text(*v, m.path("userVerificationPreference"));
  if (value != "required" && value != "preferred" && value != "discouraged") {
    refuse(m.path("userVerificationPreference"), "expected \"required\", \"preferred\" or \"discouraged\"");
  }
  return value;
}

// The party and the hash are required. A missing list of allowed credentials leaves the vector
// empty, and a missing extension input leaves the optional unset.
ASPasskeyCredentialRequestParameters parameters(const json& v, const std::string& path) {
  Members m(v, path);
  ASPasskeyCredentialRequestParameters out;
  out.relyingPartyIdentifier = text(m.required("relyingPartyIdentifier"), m.path("relyingPartyIdentifier"));
  out.clientDataHash = bytes(m.required("clientDataHash"), m.path("clientDataHash"));
  out.userVerificationPreference = userVerification(m);
  if (const json* allowed = m.optional("allowedCredentials")) {
    out.allowedCredentials = elements(*allowed, m.path("allowedCredentials"), bytes);
  }
  if (const json* input = m.optional("extensionInput")) {
    out.extensionInput = assertionExtensionInput(*input, m.path("extensionInput"));
  }
  m.finish();
  return out;
}

// Reads the object whose single member names the kind of request, the counterpart of requestJSON.
// The kind is found first, then its body is read through a second Members. Members are read into
// locals one by one, so with several faults the first in this order is reported.
std::shared_ptr<const ASCredentialRequest> request(const json& v, const std::string& path) {
  Members outer(v, path);
  std::string_view kind;
  for (auto k : kRequestKinds) {
    if (outer.has(k)) {
      if (!kind.empty()) refuse(path, "more than one kind of request");
      // A view into the constant table, so it stays valid for the rest of the function.
      kind = k;
    }
  }
  if (kind.empty()) refuse(path, "expected one of \"password\", \"passkeyAssertion\", \"passkeyRegistration\", \"oneTimeCode\"");
  Members m(outer.required(kind), outer.path(kind));
  // Refuses anything beside the kind, for example {"password": {...}, "extra": 1}, before the body
  // is read.
  outer.finish();
  std::shared_ptr<const ASCredentialRequest> out;
  if (kind == "password" || kind == "oneTimeCode") {
    auto service = serviceIdentifier(m.required("serviceIdentifier"), m.path("serviceIdentifier"));
    if (kind == "password") {
      std::string user = text(m.required("user"), m.path("user"));
      auto identity = std::make_shared<const ASPasswordCredentialIdentity>(std::move(service), std::move(user),
                                                                           recordIdentifier(m));
      out = std::make_shared<const ASPasswordCredentialRequest>(std::move(identity));
    } else {
      std::string label = text(m.required("label"), m.path("label"));
      auto identity = std::make_shared<const ASOneTimeCodeCredentialIdentity>(std::move(service), std::move(label),
                                                                              recordIdentifier(m));
      out = std::make_shared<const ASOneTimeCodeCredentialRequest>(std::move(identity));
    }
  } else {
    const bool assertion = kind == "passkeyAssertion";
    std::string rp = text(m.required("relyingPartyIdentifier"), m.path("relyingPartyIdentifier"));
    std::string userName = text(m.required("userName"), m.path("userName"));
    Bytes credentialId;
    // Missing and null both leave the bytes empty, as with the user handle below; the writer
    // always sends both members.
    if (const json* id = m.optional("credentialID")) credentialId = bytes(*id, m.path("credentialID"));
    Bytes userHandle;
    if (const json* handle = m.optional("userHandle")) userHandle = bytes(*handle, m.path("userHandle"));
    auto record = recordIdentifier(m);
    Bytes hash = bytes(m.required("clientDataHash"), m.path("clientDataHash"));
    std::string uv = userVerification(m);
    std::vector<ASCOSEAlgorithmIdentifier> algorithms;
    // integer() yields std::int64_t elements, so this assignment needs ASCOSEAlgorithmIdentifier
    // to be that same type. A missing member leaves the list empty.
    if (const json* a = m.optional("supportedAlgorithms")) algorithms = elements(*a, m.path("supportedAlgorithms"), integer);
    std::optional<ASPasskeyCredentialExtensionInput> extension;
    if (const json* input = m.optional("extensionInput")) {
      // The kind decides which alternative of the variant is built, matching the test requestJSON
      // makes when writing.
      if (assertion) {
        extension = assertionExtensionInput(*input, m.path("extensionInput"));
      } else {
        extension = registrationExtensionInput(*input, m.path("extensionInput"));
      }
    }
    auto identity = std::make_shared<const ASPasskeyCredentialIdentity>(std::move(rp), std::move(userName),
                                                                        std::move(credentialId), std::move(userHandle),
                                                                        std::move(record));
    // One class serves both passkey kinds, so the type has to be passed along to tell them apart.
    out = std::make_shared<const ASPasskeyCredentialRequest>(
        std::move(identity), std::move(hash), std::move(uv), std::move(algorithms), std::move(extension),
        assertion ? ASCredentialRequestType::passkeyAssertion : ASCredentialRequestType::passkeyRegistration);
  }
  m.finish();
  return out;
}

// Tells the two messages apart by their members: "handler" marks an answer, "entry" a request. A
// message with both is treated as an answer, and finish() then refuses "entry". For a request, the
// entry decides which further members are read; one that does not belong to it, such as
// "parameters" with a plain list entry, is left unread and refused at the end.
MessageToExtension toExtension(const json& v) {
  Members m(v, "");
  if (m.has("handler")) {
    CompletionHandlerAnswer answer{boolean(m.required("handler"), "handler")};
    m.finish();
    return answer;
  }
  if (!m.has("entry")) refuse("", "expected a request (\"entry\") or a completion handler's answer (\"handler\")");
  ProviderRequestMessage out;
  auto selector = text(m.required("entry"), "entry");
  auto entry = entryForSelector(selector);
  if (!entry) refuse("entry", "not an entry of a credential provider: " + selector);
  out.entry = *entry;
  if (takesServiceIdentifiers(out.entry)) {
    out.serviceIdentifiers = elements(m.required("serviceIdentifiers"), "serviceIdentifiers", serviceIdentifier);
  }
  if (out.entry == ProviderEntry::prepareCredentialListWithParameters) {
    out.parameters = parameters(m.required("parameters"), "parameters");
  }
  if (takesRequest(out.entry)) {
    out.request = request(m.required("request"), "request");
    // The two tests tie registrations to their own entry in both directions. request() alone
    // cannot do this, since it accepts any of the four kinds: a "password" request for the
    // registration entry passes there and is refused here.
    if (out.entry == ProviderEntry::prepareInterfaceForPasskeyRegistration &&
        out.request->type() != ASCredentialRequestType::passkeyRegistration) {
      refuse("request", "a passkey registration is expected for this entry");
    }
    if (out.entry != ProviderEntry::prepareInterfaceForPasskeyRegistration &&
        out.request->type() == ASCredentialRequestType::passkeyRegistration) {
      refuse("request", "a passkey registration is not a request of this entry");
    }
  }
  m.finish();
  return out;
}

// "first" is required as soon as "prf" is present, unlike in registrationOutput(), because an
// assertion has no form that only says PRF is supported.
ASPasskeyAssertionCredentialExtensionOutput assertionOutput(const json& v, const std::string& path) {
  Members m(v, path);
  ASPasskeyAssertionCredentialExtensionOutput out;
  if (const json* prf = m.optional("prf")) {
    Members p(*prf, m.path("prf"));
    ASAuthorizationPublicKeyCredentialPRFAssertionOutput o{cryptokit::SymmetricKey(bytes(p.required("first"), p.path("first"))),
                                                           std::nullopt};
    if (const json* second = p.optional("second")) o.second = cryptokit::SymmetricKey(bytes(*second, p.path("second")));
    p.finish();
    out.prf = std::move(o);
  }
  m.finish();
  return out;
}

ASPasskeyRegistrationCredentialExtensionOutput registrationOutput(const json& v, const std::string& path) {
  Members m(v, path);
  ASPasskeyRegistrationCredentialExtensionOutput out;
  // "prf" present: supported; with "first" (and "second") evaluated.
  if (const json* prf = m.optional("prf")) {
    Members p(*prf, m.path("prf"));
    std::optional<cryptokit::SymmetricKey> first, second;
    if (const json* f = p.optional("first")) first = cryptokit::SymmetricKey(bytes(*f, p.path("first")));
    if (const json* s = p.optional("second")) second = cryptokit::SymmetricKey(bytes(*s, p.path("second")));
    p.finish();
    // Refused explicitly, since the choice below looks only at `first` and would silently drop a
    // lone second value.
    if (!first && second) refuse(p.path("second"), "present without \"first\"");
    out.prf = first ? ASAuthorizationPublicKeyCredentialPRFRegistrationOutput(std::move(*first), std::move(second))
                    : ASAuthorizationPublicKeyCredentialPRFRegistrationOutput::supported();
  }
  m.finish();
  return out;
}

// Builds the credential class that belongs to `kind`, the reverse of credentialJSON. The switch
// only fetches members; the single finish() after it checks for leftovers for every kind.
std::shared_ptr<const ASAuthorizationCredential> credential(CompletionKind kind, const json& v, const std::string& path) {
  Members m(v, path);
  std::shared_ptr<const ASAuthorizationCredential> out;
  auto field = [&](std::string_view key) { return m.path(key); };
  switch (kind) {
    case CompletionKind::password: {
      auto user = text(m.required("user"), field("user"));
      auto password = text(m.required("password"), field("password"));
      out = std::make_shared<const ASPasswordCredential>(std::move(user), std::move(password));
      break;
    }
    case CompletionKind::oneTimeCode:
      out = std::make_shared<const ASOneTimeCodeCredential>(text(m.required("code"), field("code")));
      break;
    case CompletionKind::passkeyAssertion: {
      // Created non-const because the extension output is filled in afterwards; the assignment to
      // `out` then makes it read-only. The arguments are evaluated in an order C++ does not fix,
      // so with several faulty members it is open which one is reported.
      auto c = std::make_shared<ASPasskeyAssertionCredential>(
          bytes(m.required("userHandle"), field("userHandle")), text(m.required("relyingParty"), field("relyingParty")),
          bytes(m.required("signature"), field("signature")), bytes(m.required("clientDataHash"), field("clientDataHash")),
          bytes(m.required("authenticatorData"), field("authenticatorData")),
          bytes(m.required("credentialID"), field("credentialID")));
      if (const json* e = m.optional("extensionOutput")) c->extensionOutput = assertionOutput(*e, field("extensionOutput"));
      out = std::move(c);
      break;
    }
    case CompletionKind::passkeyRegistration: {
      auto c = std::make_shared<ASPasskeyRegistrationCredential>(
          text(m.required("relyingParty"), field("relyingParty")),
          bytes(m.required("clientDataHash"), field("clientDataHash")),
          bytes(m.required("credentialID"), field("credentialID")),
          bytes(m.required("attestationObject"), field("attestationObject")));
      if (const json* e = m.optional("extensionOutput")) {
        c->extensionOutput = registrationOutput(*e, field("extensionOutput"));
      }
      out = std::move(c);
      break;
    }
  }
  m.finish();
  return out;
}

// Expects exactly one of the two outcomes. The comparison of the flags catches both wrong cases at
// once: neither member present and both present.
MessageFromExtension fromExtension(const json& v) {
  Members m(v, "");
  const bool completion = m.has("completion");
  const bool cancellation = m.has("cancellation");
  if (completion == cancellation) refuse("", "expected one \"completion\" or one \"cancellation\"");
  if (completion) {
    Members c(m.required("completion"), "completion");
    auto kindText = text(c.required("kind"), "completion.kind");
    std::optional<CompletionKind> kind;
    for (std::size_t i = 0; i < std::size(kCompletionKinds); ++i) {
      // The index in the table is the enumerator's value: "passkeyAssertion" sits at index 1 and
      // becomes the CompletionKind with value 1.
      if (kindText == kCompletionKinds[i]) kind = static_cast<CompletionKind>(i);
    }
    if (!kind) refuse("completion.kind", "not a kind of completion: " + kindText);
    // The kind has to be known before this point, as it decides how the credential's members are
    // read.
    CompletionMessage out{*kind, credential(*kind, c.required("credential"), "completion.credential")};
    c.finish();
    m.finish();
    return out;
  }
  Members c(m.required("cancellation"), "cancellation");
  std::string domain = text(c.required("domain"), "cancellation.domain");
  std::int64_t code = integer(c.required("code"), "cancellation.code");
  foundation::NSError::UserInfo info;
  if (const json* userInfo = c.optional("userInfo")) {
    Members u(*userInfo, "cancellation.userInfo");
    for (auto it = userInfo->begin(); it != userInfo->end(); ++it) {
      // Only texts are accepted as values; a null is refused as missing and a number as not a
      // text. Without "userInfo" the map stays empty.
      info.emplace(it.key(), text(u.required(it.key()), u.path(it.key())));
    }
  }
  c.finish();
  m.finish();
  return CancellationMessage{foundation::NSError(std::move(domain), code, std::move(info))};
}

// Thrown by the parser callback to abandon json::parse at once. These are types of their own,
// unrelated to nlohmann's exceptions, so parseChannelJSON can tell them from syntax errors.
struct TooDeep {};
struct Duplicate {
  std::string key;
};

// Runs a reader and turns a Refusal into the error value, so that callers of the public functions
// get a result instead of that exception. Other exceptions pass through. T is named by the caller,
// while F is deduced.
template <class T, class F>
std::expected<T, ChannelError> guarded(F f) {
  try {
    return f();
  } catch (const Refusal& r) {
    return std::unexpected(ChannelError{r.member, r.reason});
  }
}

}  // namespace

// An entry without a row in the table gives an empty view. Otherwise the view refers to constant
// text and stays valid.
std::string_view selectorOf(ProviderEntry entry) {
  for (const auto& e : kEntries) {
    if (e.entry == entry) return e.selector;
  }
  return {};
}

// Compares the whole text, colons included. That matters because one selector is the beginning of
// another: the plain list entry is a prefix of the one ending in "requestParameters:".
std::optional<ProviderEntry> entryForSelector(std::string_view selector) {
  for (const auto& e : kEntries) {
    if (e.selector == selector) return e.entry;
  }
  return std::nullopt;
}

bool isInteractive(ProviderEntry entry) { return entry != ProviderEntry::provideCredentialWithoutUserInteraction; }

// Indexes without a range check, so `kind` has to be an enumerator that has a name in the table.
std::string_view nameOf(CompletionKind kind) { return kCompletionKinds[static_cast<std::size_t>(kind)]; }

// Gives, for example, "request.password.user: missing", or the reason alone when no member is to
// blame.
std::string ChannelError::message() const { return member.empty() ? reason : member + ": " + reason; }

// Writes only the members the entry takes, chosen by the same predicates as in toExtension. Fields
// the entry does not use are left out without an error, but a missing parameter set or request
// that the entry needs throws std::invalid_argument.
nlohmann::ordered_json toJSON(const MessageToExtension& message) {
  if (const auto* answer = std::get_if<CompletionHandlerAnswer>(&message)) return json{{"handler", answer->value}};
  const auto& r = std::get<ProviderRequestMessage>(message);
  json out{{"entry", selectorOf(r.entry)}};
  if (takesServiceIdentifiers(r.entry)) {
    json ids = json::array();
    for (const auto& s : r.serviceIdentifiers) ids.push_back(serviceIdentifierJSON(s));
    out["serviceIdentifiers"] = std::move(ids);
  }
  if (r.entry == ProviderEntry::prepareCredentialListWithParameters) {
    if (!r.parameters) throw std::invalid_argument("the list entry with parameters has none");
    out["parameters"] = parametersJSON(*r.parameters);
  }
  if (takesRequest(r.entry)) {
    if (!r.request) throw std::invalid_argument("a request entry without a request");
    out["request"] = requestJSON(*r.request);
  }
  return out;
}

// "userInfo" is always written, as an empty object if there is nothing in it. A completion throws
// if its credential does not fit its kind.
nlohmann::ordered_json toJSON(const MessageFromExtension& message) {
  if (const auto* c = std::get_if<CancellationMessage>(&message)) {
    json info = json::object();
    for (const auto& [key, value] : c->error.userInfo()) info[key] = value;
    return json{{"cancellation", {{"domain", c->error.domain()}, {"code", c->error.code()}, {"userInfo", std::move(info)}}}};
  }
  const auto& c = std::get<CompletionMessage>(message);
  return json{{"completion", {{"kind", nameOf(c.kind)}, {"credential", credentialJSON(c.kind, c.credential.get())}}}};
}

std::string encodeLine(const MessageToExtension& message) { return line(toJSON(message)); }
std::string encodeLine(const MessageFromExtension& message) { return line(toJSON(message)); }

std::expected<nlohmann::ordered_json, ChannelError> parseChannelJSON(std::string_view text) {
  // Removed before the size test, so the limit applies to the content alone: a line of exactly 1
  // MiB plus its line feed passes. Only one line feed is taken off.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.size() > kMaxChannelLineSize) return std::unexpected(ChannelError{"", "a line longer than 1 MiB"});
  // Keys seen so far in each open object, to refuse a member given twice.
  std::vector<std::set<std::string, std::less<>>> keys;
  json::parser_callback_t check = [&keys](int depth, json::parse_event_t event, json& parsed) {
    // A container's start comes at the depth of the containers around it.
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // The outermost container starts at depth 0, so with a limit of 16 the sixteenth starts at 15
    // and passes, and the seventeenth would start at 16 and is refused. Plain values inside the
    // sixteenth are reported at depth 16, which is why the first comparison is strict and only
    // opening events use the second.
    if (depth > kMaxChannelDepth || (opens && depth >= kMaxChannelDepth)) throw TooDeep{};
    switch (event) {
      case json::parse_event_t::object_start:
        // Each object gets a set of its own, so {"a": {"a": 1}} is accepted while {"a": 1, "a": 2}
        // is not. Arrays need none, as they have no keys; the top of the stack is the innermost
        // open object.
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        // insert() reports false for a key already in the set. This has to be caught while
        // parsing, because the finished object no longer shows that a member came twice.
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          throw Duplicate{parsed.get<std::string>()};
        }
        break;
      default:
        break;
    }
    // Returning true keeps the value; false would make the parser drop it.
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), check);
  } catch (const TooDeep&) {
    return std::unexpected(ChannelError{"", "more than 16 levels deep"});
  } catch (const Duplicate& d) {
    // Names the key alone, without the path of the object around it.
    return std::unexpected(ChannelError{d.key, "given twice"});
  } catch (const json::parse_error& e) {
    // nlohmann counts the offending byte from 1; the end of input for a truncated line.
    return std::unexpected(ChannelError{"", "not valid JSON at byte " + std::to_string(e.byte > 0 ? e.byte - 1 : 0)});
  } catch (const json::exception&) {
    return std::unexpected(ChannelError{"", "a number JSON cannot hold"});
  }
}

std::expected<MessageToExtension, ChannelError> messageToExtension(const nlohmann::ordered_json& value) {
  return guarded<MessageToExtension>([&] { return toExtension(value); });
}

std::expected<MessageFromExtension, ChannelError> messageFromExtension(const nlohmann::ordered_json& value) {
  return guarded<MessageFromExtension>([&] { return fromExtension(value); });
}

std::expected<MessageToExtension, ChannelError> decodeMessageToExtension(std::string_view line) {
  auto parsed = parseChannelJSON(line);
  if (!parsed) return std::unexpected(parsed.error());
  return messageToExtension(*parsed);
}

std::expected<MessageFromExtension, ChannelError> decodeMessageFromExtension(std::string_view line) {
  auto parsed = parseChannelJSON(line);
  if (!parsed) return std::unexpected(parsed.error());
  return messageFromExtension(*parsed);
}

}  // namespace authentication_services
