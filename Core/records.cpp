/*
 * Turns JSON text into the bridged records and supplies the encoding, printing and hashing of the
 * record types. Each decode function hands decodeStrictJSON a lambda that starts the field readers
 * with an empty path. The readers pass the same StrictReader down through nested arrays, together
 * with the JSON value, its path and the record to fill. A step that fails returns false, which
 * stops the && chain it stands in and travels back up to the decoder.
 */
#include "Core/records.h"

#include "Core/hashing.h"

namespace Core {
namespace {

using json = nlohmann::json;

// The mode is taken as any int64 without a range check, so an entry with mode 9 decodes and keeps
// the 9; knownMode() is where unknown values are told apart.
bool autofillUrl(StrictReader& r, const json& v, const std::string& at, BridgedAutofillUrl& out) {
  return r.object(v, at) && r.text(v, at, "url", out.url) && r.integer(v, at, "mode", out.mode);
}

// The && chain reads in the order written here, not the order of the text. With both rpId and
// domain missing, the error names rpId. Fields read before the failure stay filled in out.
bool bridgedPasskey(StrictReader& r, const json& v, const std::string& at, BridgedPasskey& out) {
  return r.object(v, at) && r.text(v, at, "keyId", out.keyId) && r.text(v, at, "rpId", out.rpId) &&
         r.text(v, at, "userName", out.userName) && r.text(v, at, "userHandle", out.userHandle) &&
         r.text(v, at, "credentialId", out.credentialId) && r.text(v, at, "domain", out.domain) &&
         r.integer(v, at, "createTime", out.createTime) && r.text(v, at, "deviceName", out.deviceName) &&
         r.text(v, at, "appVersion", out.appVersion);
}

bool login(StrictReader& r, const json& v, const std::string& at, BridgedLogin& out) {
  // The array reader passes only element, path and output, so these lambdas capture r by
  // reference. An error inside an element is thereby recorded in the same reader, under a path
  // such as [0].autofillUrls[0].mode.
  auto url = [&r](const json& e, const std::string& p, BridgedAutofillUrl& o) { return autofillUrl(r, e, p, o); };
  auto passkey = [&r](const json& e, const std::string& p, BridgedPasskey& o) { return bridgedPasskey(r, e, p, o); };
  return r.object(v, at) && r.text(v, at, "shareId", out.shareId) && r.text(v, at, "itemId", out.itemId) &&
         r.text(v, at, "title", out.title) && r.text(v, at, "emailOrUsername", out.emailOrUsername) &&
         r.flag(v, at, "hasTotp", out.hasTotp) && r.flag(v, at, "shared", out.shared) &&
         r.array(v, at, "autofillUrls", out.autofillUrls, url) && r.array(v, at, "passkeys", out.passkeys, passkey) &&
         r.integer(v, at, "createTime", out.createTime) && r.integer(v, at, "modifyTime", out.modifyTime) &&
         r.integer(v, at, "lastUseTime", out.lastUseTime);
}

// Unlike bridgedPasskey, this shape has content but no domain, times or device data. The base64
// fields are read as plain text; their encoding is not checked here.
bool credentialPasskey(StrictReader& r, const json& v, const std::string& at, BridgedCredentials::Passkey& out) {
  return r.object(v, at) && r.text(v, at, "keyId", out.keyId) && r.text(v, at, "rpId", out.rpId) &&
         r.text(v, at, "userName", out.userName) && r.text(v, at, "userHandle", out.userHandle) &&
         r.text(v, at, "credentialId", out.credentialId) && r.text(v, at, "content", out.content);
}

bool credentials(StrictReader& r, const json& v, const std::string& at, BridgedCredentials& out) {
  auto passkey = [&r](const json& e, const std::string& p, BridgedCredentials::Passkey& o) {
    return credentialPasskey(r, e, p, o);
  };
  return r.object(v, at) && r.text(v, at, "password", out.password) && r.text(v, at, "totpUri", out.totpUri) &&
         r.array(v, at, "passkeys", out.passkeys, passkey);
}

}  // namespace

// The enum has a fixed int64 underlying type, so the cast would accept 7 and yield a Mode with no
// name. The range check has to come first, and its upper bound must grow with the enum.
std::optional<BridgedAutofillUrl::Mode> BridgedAutofillUrl::modeFromRawValue(std::int64_t raw) {
  if (raw < 0 || raw > 6) return std::nullopt;
  return static_cast<Mode>(raw);
}

// The list is built once, on the first call, and the returned reference stays valid afterwards.
// Entries stand in raw-value order, so index 3 holds startWith, whose value is 3.
const std::vector<BridgedAutofillUrl::Mode>& BridgedAutofillUrl::allModes() {
  static const std::vector<Mode> modes = {Mode::defaultMode, Mode::exact, Mode::never, Mode::startWith,
                                          Mode::pattern, Mode::regularExpression, Mode::exactPath};
  return modes;
}

std::vector<std::string> BridgedLogin::quickTypeUrls() const {
  std::vector<std::string> urls;
  for (const auto& u : autofillUrls) {
    // Mode 0 passes, and so do unknown values: modes 0, 1, 6 and -1 keep the first and last url.
    // The bound 6 repeats the one in modeFromRawValue, so a new mode must be considered in both
    // places.
    if (u.mode < 1 || u.mode > 6) urls.push_back(u.url);
  }
  return urls;
}

// ordered_json keeps keys in insertion order, whereas plain nlohmann::json would sort them by
// name. The order of these assignments is therefore the order of the output. Empty fields are
// written too, and content goes out in full, unlike in the stream output.
nlohmann::ordered_json encodePasskey(const Passkey& p) {
  nlohmann::ordered_json out;
  out["keyId"] = p.keyId;
  out["content"] = p.content;
  out["domain"] = p.domain;
  out["rpId"] = p.rpId;
  out["rpName"] = p.rpName;
  out["userName"] = p.userName;
  out["userDisplayName"] = p.userDisplayName;
  out["userId"] = p.userId;
  out["credentialId"] = p.credentialId;
  out["userHandle"] = p.userHandle;
  return out;
}

std::expected<std::vector<BridgedLogin>, DecodingError> decodeBridgedLogins(std::string_view text) {
  return decodeStrictJSON<std::vector<BridgedLogin>>(
      text, [](StrictReader& r, const json& v, std::vector<BridgedLogin>& out) {
        // The empty root path makes the first element's path [0]. One element that fails to decode
        // fails the whole list.
        return r.elements(v, "", out,
                          [&r](const json& e, const std::string& p, BridgedLogin& o) { return login(r, e, p, o); });
      });
}

std::expected<BridgedLogin, DecodingError> decodeBridgedLogin(std::string_view text) {
  return decodeStrictJSON<BridgedLogin>(
      text, [](StrictReader& r, const json& v, BridgedLogin& out) { return login(r, v, "", out); });
}

std::expected<BridgedCredentials, DecodingError> decodeBridgedCredentials(std::string_view text) {
  return decodeStrictJSON<BridgedCredentials>(
      text, [](StrictReader& r, const json& v, BridgedCredentials& out) { return credentials(r, v, "", out); });
}

std::ostream& operator<<(std::ostream& out, const BridgedCredentials::Passkey& p) {
  return out << "BridgedCredentials.Passkey(keyId: " << p.keyId << ", rpId: " << p.rpId << ", content: <redacted>)";
}

std::ostream& operator<<(std::ostream& out, const BridgedCredentials& c) {
  out << "BridgedCredentials(password: <redacted>, totpUri: <redacted>, passkeys: [";
  // Each passkey goes through the overload above, which keeps its content out of the text. The
  // separator is skipped at index 0, so no passkeys print as [].
  for (std::size_t i = 0; i < c.passkeys.size(); ++i) out << (i ? ", " : "") << c.passkeys[i];
  return out << "])";
}

std::ostream& operator<<(std::ostream& out, const Passkey& p) {
  return out << "Passkey(keyId: " << p.keyId << ", rpId: " << p.rpId << ", content: <redacted>)";
}

}  // namespace Core



std::size_t std::hash<Core::BridgedAutofillUrl>::operator()(const Core::BridgedAutofillUrl& v) const noexcept {
  // The raw mode is hashed, matching operator==, which compares the number and not the named Mode.
  // A hash may use only fields that equality compares, or equal records could hash differently.
  return Core::hashAll(v.url, v.mode);
}
std::size_t std::hash<Core::BridgedPasskey>::operator()(const Core::BridgedPasskey& v) const noexcept {
  return Core::hashAll(v.keyId, v.rpId, v.userName, v.userHandle, v.credentialId, v.domain, v.createTime, v.deviceName,
                        v.appVersion);
}
std::size_t std::hash<Core::BridgedLogin>::operator()(const Core::BridgedLogin& v) const noexcept {
  using Core::hashCombine;
  // The two vectors are hashed separately and folded in between the identity fields and the times.
  // A field added to BridgedLogin enters the defaulted equality by itself but has to be added here
  // by hand.
  return hashCombine(hashCombine(Core::hashAll(v.shareId, v.itemId, v.title, v.emailOrUsername, v.hasTotp, v.shared),
                                 hashCombine(Core::hashVector(v.autofillUrls), Core::hashVector(v.passkeys))),
                     Core::hashAll(v.createTime, v.modifyTime, v.lastUseTime));
}
std::size_t std::hash<Core::BridgedCredentials::Passkey>::operator()(const Core::BridgedCredentials::Passkey& v) const noexcept {
  return Core::hashAll(v.keyId, v.rpId, v.userName, v.userHandle, v.credentialId, v.content);
}
std::size_t std::hash<Core::BridgedCredentials>::operator()(const Core::BridgedCredentials& v) const noexcept {
  // The secrets take part because equality compares them: two records that differ only in password
  // are unequal and should usually hash apart.
  return Core::hashCombine(Core::hashAll(v.password, v.totpUri), Core::hashVector(v.passkeys));
}
std::size_t std::hash<Core::Passkey>::operator()(const Core::Passkey& v) const noexcept {
  return Core::hashAll(v.keyId, v.content, v.domain, v.rpId, v.rpName, v.userName, v.userDisplayName, v.userId,
                        v.credentialId, v.userHandle);
}
