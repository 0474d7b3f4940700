/*
 * Builds the fixed logins, passkeys, requests and icons that screens are shown with. The values
 * depend only on the arguments, the embedded JSON and kSampleNow, never on the real clock, so
 * repeated runs give equal data. The passkey variant starts from the decoded samples and adds to
 * the login whose id is kShopId.
 */
#include "AutoFillEngine/Screens/sample_logins.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "platform/authentication_services/request.h"

namespace AutoFillEngine::samples {

// The extern matters: a const at namespace scope is otherwise internal to its file, and this line
// would define a new, empty view.
extern const std::string_view kSampleLoginsJson;

std::vector<Core::BridgedLogin> sampleLogins() {
  auto logins = Core::decodeBridgedLogins(kSampleLoginsJson);
  if (!logins) throw std::logic_error("testdata/sample_logins.json does not decode");
  return *logins;
}

// Everything follows from i. For i = 3 the login is "News 0004" in share-work, shared and without
// TOTP; its spread is 23757 % 730 = 397, so it was created 427 days before kSampleNow, modified 3
// days later and last used 3 hours after that.
std::vector<Core::BridgedLogin> generatedLogins(std::size_t count) {
  static constexpr std::array<std::string_view, 10> kKinds = {"Bank",  "Forum", "Cloud", "News",   "Travel",
                                                              "Games", "Music", "Photo", "Market", "Studio"};
  constexpr std::int64_t kDay = 86400;
  const std::int64_t now = kSampleNow.time_since_epoch().count();
  std::vector<Core::BridgedLogin> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view kind = kKinds[i % kKinds.size()];
    // Room for the 20 digits of the largest 64-bit number and the terminator; the padding to four
    // digits is a minimum, not a limit.
    char number[24];
    std::snprintf(number, sizeof number, "%04zu", i + 1);
    std::string lower(kind);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    Core::BridgedLogin login;
    login.shareId = i % 4 == 3 ? "share-work" : "share-personal";
    login.itemId = "item-" + lower + "-" + number;
    login.title = std::string(kind) + " " + number;
    login.emailOrUsername = "user" + std::string(number) + "@" + lower + ".example";
    login.hasTotp = i % 5 == 0;
    login.shared = i % 4 == 3;
    login.autofillUrls = {{"https://" + lower + number + ".example", 0}};
    // 7919 shares no factor with 730, so the first 730 logins get different creation days in a
    // scattered order. The 30 days added below exceed the largest later offsets, 29 days and 6
    // hours, which keeps every date before kSampleNow.
    const auto spread = static_cast<std::int64_t>((i * 7919) % 730);
    login.createTime = now - (spread + 30) * kDay;
    login.modifyTime = login.createTime + static_cast<std::int64_t>(i % 30) * kDay;
    login.lastUseTime = i % 3 == 2 ? 0 : login.modifyTime + static_cast<std::int64_t>(i % 7) * 3600;
    out.push_back(std::move(login));
  }
  return out;
}

// The index counts from 1: it is reduced by one to pick the device, and the four devices repeat
// from index 5. Creation times lie 30 days apart, so a higher index is a newer passkey.
Core::BridgedPasskey shopPasskey(int index, std::string_view rpId) {
  static constexpr std::array<std::string_view, 4> kDevices = {"Ada's laptop", "Office desktop", "Travel tablet",
                                                               "Home desktop"};
  const std::string n = std::to_string(index);
  Core::BridgedPasskey passkey;
  passkey.keyId = "key-shop-" + n;
  passkey.rpId = std::string(rpId);
  passkey.userName = index == 1 ? "ada.lovelace" : "ada.lovelace+" + n;
  passkey.userHandle = "dXNlci1oYW5kbGUt" + n;
  passkey.credentialId = "Y3JlZGVudGlhbC0" + n;
  passkey.domain = std::string(rpId);
  passkey.createTime = 1700000000 + static_cast<std::int64_t>(index) * 2592000;
  passkey.deviceName = std::string(kDevices[static_cast<std::size_t>(index - 1) % kDevices.size()]);
  passkey.appVersion = "1." + n + ".0";
  return passkey;
}

std::vector<Core::BridgedLogin> sampleLoginsWithShopPasskeys(int count) {
  auto logins = sampleLogins();
  for (auto& login : logins) {
    // The other logins stay without passkeys; a count of zero leaves Shop without them too.
    if (login.id() != kShopId) continue;
    for (int i = 1; i <= count; ++i) login.passkeys.push_back(shopPasskey(i));
  }
  return logins;
}

AS::ASPasskeyCredentialRequestParameters assertionParameters(std::string_view rpId) {
  AS::ASPasskeyCredentialRequestParameters parameters;
  parameters.relyingPartyIdentifier = std::string(rpId);
  // The filler byte differs from the 0xAB of registrationRequest, so the two kinds of request can
  // be told apart by their hashes.
  parameters.clientDataHash = std::vector<std::uint8_t>(32, 0xCD);
  parameters.userVerificationPreference = "preferred";
  return parameters;
}

CredentialRequest registrationRequest(std::string_view rpId, std::string_view userName) {
  // The credential id is empty because a passkey that is still to be registered has none yet.
  auto identity = std::make_shared<AS::ASPasskeyCredentialIdentity>(
      std::string(rpId), std::string(userName), std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3},
      std::nullopt);
  return std::make_shared<AS::ASPasskeyCredentialRequest>(identity, std::vector<std::uint8_t>(32, 0xAB), "preferred",
                                                          std::vector<AS::ASCOSEAlgorithmIdentifier>{-7},
                                                          std::nullopt, AS::ASCredentialRequestType::passkeyRegistration);
}

std::vector<std::uint8_t> pngIcon() {
  // 1 x 1, one opaque red pixel.
  static constexpr std::uint8_t kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05,
      0x00, 0x01, 0xFF, 0x56, 0xC7, 0x2F, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
      0x60, 0x82};
  return {std::begin(kPng), std::end(kPng)};
}

// Plain text without an image signature, for the case where an icon arrives but cannot be decoded.
std::vector<std::uint8_t> undecodableIcon() { return {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}; }

}  // namespace AutoFillEngine::samples
