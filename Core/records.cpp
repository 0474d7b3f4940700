#include "Core/records.h"

#include <cmath>
#include <limits>

namespace Core {
namespace {

using json = nlohmann::json;

// Decoding with a coding path, failing on the first fault.
struct Reader {
  std::string path;
  std::optional<DecodingError> error;

  bool fail(std::string kind, std::string where, std::string description) {
    if (!error) error = DecodingError{std::move(kind), std::move(where), std::move(description)};
    return false;
  }
  static std::string join(const std::string& base, const std::string& key) { return base.empty() ? key : base + "." + key; }

  const json* field(const json& object, const std::string& base, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
      fail("keyNotFound", base, std::string("No value associated with key \"") + key + "\"");
      return nullptr;
    }
    if (it->is_null()) {
      fail("valueNotFound", join(base, key), "Expected a value but found null instead");
      return nullptr;
    }
    return &*it;
  }
  bool text(const json& object, const std::string& base, const char* key, std::string& out) {
    const json* v = field(object, base, key);
    if (!v) return false;
    if (!v->is_string()) return fail("typeMismatch", join(base, key), "Expected to decode String");
    out = v->get<std::string>();
    return true;
  }
  bool flag(const json& object, const std::string& base, const char* key, bool& out) {
    const json* v = field(object, base, key);
    if (!v) return false;
    if (!v->is_boolean()) return fail("typeMismatch", join(base, key), "Expected to decode Bool");
    out = v->get<bool>();
    return true;
  }
  bool integer(const json& object, const std::string& base, const char* key, std::int64_t& out) {
    const json* v = field(object, base, key);
    if (!v) return false;
    std::string where = join(base, key);
    if (v->is_number_unsigned()) {
      auto u = v->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail("dataCorrupted", where, "Number does not fit in Int64");
      }
      out = static_cast<std::int64_t>(u);
      return true;
    }
    if (v->is_number_integer()) {
      out = v->get<std::int64_t>();
      return true;
    }
    if (v->is_number_float()) {
      double d = v->get<double>();
      // 2^63 is the first double past int64; -2^63 is exactly representable.
      if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        return fail("dataCorrupted", where, "Number is not a whole number that fits in Int64");
      }
      out = static_cast<std::int64_t>(d);
      return true;
    }
    return fail("typeMismatch", where, "Expected to decode Int64");
  }
  template <class T, class Decode>
  bool array(const json& object, const std::string& base, const char* key, std::vector<T>& out, Decode decode) {
    const json* v = field(object, base, key);
    if (!v) return false;
    return elements(*v, join(base, key), out, decode);
  }
  template <class T, class Decode>
  bool elements(const json& v, const std::string& where, std::vector<T>& out, Decode decode) {
    if (!v.is_array()) return fail("typeMismatch", where, "Expected to decode Array");
    out.clear();
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      T element;
      if (!decode(v[i], where + "[" + std::to_string(i) + "]", element)) return false;
      out.push_back(std::move(element));
    }
    return true;
  }
  bool object(const json& v, const std::string& where) {
    if (v.is_null()) return fail("valueNotFound", where, "Expected a value but found null instead");
    if (!v.is_object()) return fail("typeMismatch", where, "Expected to decode Dictionary");
    return true;
  }

  bool autofillUrl(const json& v, const std::string& at, BridgedAutofillUrl& out) {
    return object(v, at) && text(v, at, "url", out.url) && integer(v, at, "mode", out.mode);
  }
  bool bridgedPasskey(const json& v, const std::string& at, BridgedPasskey& out) {
    return object(v, at) && text(v, at, "keyId", out.keyId) && text(v, at, "rpId", out.rpId) &&
           text(v, at, "userName", out.userName) && text(v, at, "userHandle", out.userHandle) &&
           text(v, at, "credentialId", out.credentialId) && text(v, at, "domain", out.domain) &&
           integer(v, at, "createTime", out.createTime) && text(v, at, "deviceName", out.deviceName) &&
           text(v, at, "appVersion", out.appVersion);
  }
  bool login(const json& v, const std::string& at, BridgedLogin& out) {
    auto url = [this](const json& e, const std::string& p, BridgedAutofillUrl& o) { return autofillUrl(e, p, o); };
    auto passkey = [this](const json& e, const std::string& p, BridgedPasskey& o) { return bridgedPasskey(e, p, o); };
    return object(v, at) && text(v, at, "shareId", out.shareId) && text(v, at, "itemId", out.itemId) &&
           text(v, at, "title", out.title) && text(v, at, "emailOrUsername", out.emailOrUsername) &&
           flag(v, at, "hasTotp", out.hasTotp) && flag(v, at, "shared", out.shared) &&
           array(v, at, "autofillUrls", out.autofillUrls, url) && array(v, at, "passkeys", out.passkeys, passkey) &&
           integer(v, at, "createTime", out.createTime) && integer(v, at, "modifyTime", out.modifyTime) &&
           integer(v, at, "lastUseTime", out.lastUseTime);
  }
  bool credentialPasskey(const json& v, const std::string& at, BridgedCredentials::Passkey& out) {
    return object(v, at) && text(v, at, "keyId", out.keyId) && text(v, at, "rpId", out.rpId) &&
           text(v, at, "userName", out.userName) && text(v, at, "userHandle", out.userHandle) &&
           text(v, at, "credentialId", out.credentialId) && text(v, at, "content", out.content);
  }
  bool credentials(const json& v, const std::string& at, BridgedCredentials& out) {
    auto passkey = [this](const json& e, const std::string& p, BridgedCredentials::Passkey& o) {
      return credentialPasskey(e, p, o);
    };
    return object(v, at) && text(v, at, "password", out.password) && text(v, at, "totpUri", out.totpUri) &&
           array(v, at, "passkeys", out.passkeys, passkey);
  }
};

struct TooDeep {};

std::expected<json, DecodingError> parse(std::string_view text) {
  if (text.size() > kMaxJSONSize) {
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data is larger than the limit"});
  }
  try {
    json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxJSONDepth) throw TooDeep{};
      return true;
    };
    return json::parse(text.begin(), text.end(), limit_depth);
  } catch (const TooDeep&) {
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data is nested too deeply"});
  } catch (const json::exception&) {
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data was not valid JSON"});
  }
}

template <class T, class Decode>
std::expected<T, DecodingError> decode_text(std::string_view text, Decode decode) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  Reader reader;
  T out;
  if (!decode(reader, *parsed, out)) return std::unexpected(*reader.error);
  return out;
}

std::size_t combine(std::size_t seed, std::size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

template <class... Ts>
std::size_t hash_all(const Ts&... values) {
  std::size_t seed = 0;
  ((seed = combine(seed, std::hash<Ts>()(values))), ...);
  return seed;
}

template <class T>
std::size_t hash_vector(const std::vector<T>& v) {
  std::size_t seed = v.size();
  for (const auto& e : v) seed = combine(seed, std::hash<T>()(e));
  return seed;
}

}  // namespace

std::string DecodingError::message() const {
  return kind + (codingPath.empty() ? "" : " at " + codingPath) + ": " + debugDescription;
}

std::optional<BridgedAutofillUrl::Mode> BridgedAutofillUrl::modeFromRawValue(std::int64_t raw) {
  if (raw < 0 || raw > 6) return std::nullopt;
  return static_cast<Mode>(raw);
}

const std::vector<BridgedAutofillUrl::Mode>& BridgedAutofillUrl::allModes() {
  static const std::vector<Mode> modes = {Mode::defaultMode, Mode::exact, Mode::never, Mode::startWith,
                                          Mode::pattern, Mode::regularExpression, Mode::exactPath};
  return modes;
}

std::vector<std::string> BridgedLogin::quickTypeUrls() const {
  std::vector<std::string> urls;
  for (const auto& u : autofillUrls) {
    if (u.mode < 1 || u.mode > 6) urls.push_back(u.url);
  }
  return urls;
}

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
  return decode_text<std::vector<BridgedLogin>>(text, [](Reader& r, const json& v, std::vector<BridgedLogin>& out) {
    return r.elements(v, "", out, [&r](const json& e, const std::string& p, BridgedLogin& o) { return r.login(e, p, o); });
  });
}

std::expected<BridgedLogin, DecodingError> decodeBridgedLogin(std::string_view text) {
  return decode_text<BridgedLogin>(text, [](Reader& r, const json& v, BridgedLogin& out) { return r.login(v, "", out); });
}

std::expected<BridgedCredentials, DecodingError> decodeBridgedCredentials(std::string_view text) {
  return decode_text<BridgedCredentials>(
      text, [](Reader& r, const json& v, BridgedCredentials& out) { return r.credentials(v, "", out); });
}

std::ostream& operator<<(std::ostream& out, const BridgedCredentials::Passkey& p) {
  return out << "BridgedCredentials.Passkey(keyId: " << p.keyId << ", rpId: " << p.rpId << ", content: <redacted>)";
}

std::ostream& operator<<(std::ostream& out, const BridgedCredentials& c) {
  out << "BridgedCredentials(password: <redacted>, totpUri: <redacted>, passkeys: [";
  for (std::size_t i = 0; i < c.passkeys.size(); ++i) out << (i ? ", " : "") << c.passkeys[i];
  return out << "])";
}

std::ostream& operator<<(std::ostream& out, const Passkey& p) {
  return out << "Passkey(keyId: " << p.keyId << ", rpId: " << p.rpId << ", content: <redacted>)";
}

}  // namespace Core



std::size_t std::hash<Core::BridgedAutofillUrl>::operator()(const Core::BridgedAutofillUrl& v) const noexcept {
  return Core::hash_all(v.url, v.mode);
}
std::size_t std::hash<Core::BridgedPasskey>::operator()(const Core::BridgedPasskey& v) const noexcept {
  return Core::hash_all(v.keyId, v.rpId, v.userName, v.userHandle, v.credentialId, v.domain, v.createTime, v.deviceName,
                        v.appVersion);
}
std::size_t std::hash<Core::BridgedLogin>::operator()(const Core::BridgedLogin& v) const noexcept {
  return Core::combine(Core::combine(Core::hash_all(v.shareId, v.itemId, v.title, v.emailOrUsername, v.hasTotp, v.shared),
                                     Core::combine(Core::hash_vector(v.autofillUrls), Core::hash_vector(v.passkeys))),
                       Core::hash_all(v.createTime, v.modifyTime, v.lastUseTime));
}
std::size_t std::hash<Core::BridgedCredentials::Passkey>::operator()(const Core::BridgedCredentials::Passkey& v) const noexcept {
  return Core::hash_all(v.keyId, v.rpId, v.userName, v.userHandle, v.credentialId, v.content);
}
std::size_t std::hash<Core::BridgedCredentials>::operator()(const Core::BridgedCredentials& v) const noexcept {
  return Core::combine(Core::hash_all(v.password, v.totpUri), Core::hash_vector(v.passkeys));
}
std::size_t std::hash<Core::Passkey>::operator()(const Core::Passkey& v) const noexcept {
  return Core::hash_all(v.keyId, v.content, v.domain, v.rpId, v.rpName, v.userName, v.userDisplayName, v.userId,
                        v.credentialId, v.userHandle);
}
