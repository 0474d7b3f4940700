#pragma once

// The records in which item data crosses between the host and the extension, with strict JSON
// decoding (Core/strict_json.h): every key required; a missing key, null or a value of the
// wrong type fails the whole text; keys not listed are ignored. Integers are JSON numbers with a
// whole value that fits int64 (5, 5.0 and 5e0 read as 5; 5.5, "5", true and
// 9223372036854775808 fail).
//
// BridgedCredentials and Passkey carry passwords, one-time-code URIs and private keys: their
// stream output shows the identifiers only, so they never reach a log in the clear.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/strict_json.h"

namespace Core {

struct BridgedAutofillUrl {
  enum class Mode : std::int64_t { defaultMode = 0, exact = 1, never = 2, startWith = 3, pattern = 4, regularExpression = 5, exactPath = 6 };
  // Mode(rawValue:): the case, or nothing outside 0...6.
  static std::optional<Mode> modeFromRawValue(std::int64_t raw);
  static const std::vector<Mode>& allModes();

  std::string url;
  std::int64_t mode = 0;

  // The Mode of `mode`, or nothing when it is not a known value.
  std::optional<Mode> knownMode() const { return modeFromRawValue(mode); }
  friend bool operator==(const BridgedAutofillUrl&, const BridgedAutofillUrl&) = default;
};

struct BridgedPasskey {
  std::string keyId;
  std::string rpId;
  std::string userName;
  std::string userHandle;
  std::string credentialId;
  std::string domain;
  std::int64_t createTime = 0;
  std::string deviceName;
  std::string appVersion;

  const std::string& id() const { return keyId; }
  friend bool operator==(const BridgedPasskey&, const BridgedPasskey&) = default;
};

struct BridgedLogin {
  std::string shareId;
  std::string itemId;
  std::string title;
  std::string emailOrUsername;
  bool hasTotp = false;
  bool shared = false;
  std::vector<BridgedAutofillUrl> autofillUrls;
  std::vector<BridgedPasskey> passkeys;
  std::int64_t createTime = 0;
  std::int64_t modifyTime = 0;
  std::int64_t lastUseTime = 0;

  // shareId "::" itemId.
  std::string id() const { return shareId + "::" + itemId; }
  // The urls of entries whose mode is not 1...6, in order.
  std::vector<std::string> quickTypeUrls() const;
  friend bool operator==(const BridgedLogin&, const BridgedLogin&) = default;
};

struct BridgedCredentials {
  struct Passkey {
    std::string keyId;
    std::string rpId;
    std::string userName;
    std::string userHandle;    // standard base64
    std::string credentialId;  // standard base64
    std::string content;       // the stored passkey, standard base64
    friend bool operator==(const Passkey&, const Passkey&) = default;
  };
  std::string password;
  std::string totpUri;
  std::vector<Passkey> passkeys;
  friend bool operator==(const BridgedCredentials&, const BridgedCredentials&) = default;
};

// A passkey the extension has just created; its fields are, in order, the last ten arguments
// of the passkey-created notification. Never sent as JSON.
struct Passkey {
  std::string keyId;
  std::string content;  // standard base64
  std::string domain;
  std::string rpId;
  std::string rpName;
  std::string userName;
  std::string userDisplayName;
  std::string userId;        // standard base64
  std::string credentialId;  // standard base64
  std::string userHandle;    // standard base64, empty when there is none
  friend bool operator==(const Passkey&, const Passkey&) = default;
};

// The keyed encoding of Passkey (the ten names in order).
nlohmann::ordered_json encodePasskey(const Passkey& passkey);

// The items text: a JSON array of BridgedLogin.
std::expected<std::vector<BridgedLogin>, DecodingError> decodeBridgedLogins(std::string_view json);
// The credentials text: one BridgedCredentials object.
std::expected<BridgedCredentials, DecodingError> decodeBridgedCredentials(std::string_view json);
// One BridgedLogin object (the reference host checks its vault with it).
std::expected<BridgedLogin, DecodingError> decodeBridgedLogin(std::string_view json);

std::ostream& operator<<(std::ostream& out, const BridgedCredentials& credentials);
std::ostream& operator<<(std::ostream& out, const BridgedCredentials::Passkey& passkey);
std::ostream& operator<<(std::ostream& out, const Passkey& passkey);

}  // namespace Core

template <>
struct std::hash<Core::BridgedAutofillUrl> {
  std::size_t operator()(const Core::BridgedAutofillUrl& v) const noexcept;
};
template <>
struct std::hash<Core::BridgedPasskey> {
  std::size_t operator()(const Core::BridgedPasskey& v) const noexcept;
};
template <>
struct std::hash<Core::BridgedLogin> {
  std::size_t operator()(const Core::BridgedLogin& v) const noexcept;
};
template <>
struct std::hash<Core::BridgedCredentials::Passkey> {
  std::size_t operator()(const Core::BridgedCredentials::Passkey& v) const noexcept;
};
template <>
struct std::hash<Core::BridgedCredentials> {
  std::size_t operator()(const Core::BridgedCredentials& v) const noexcept;
};
template <>
struct std::hash<Core::Passkey> {
  std::size_t operator()(const Core::Passkey& v) const noexcept;
};
