#pragma once

// The screens' own sample data, shared by their tests, benchmarks and previews: three logins
// (testdata/sample_logins.json: Mail on https://mail.example.com, Shop on
// https://shop.example.org, Team wiki on https://wiki.work.example, never autofilled), logins
// made up in any number, passkeys of Shop for its relying party, and the request values of each
// kind of login list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoFillEngine/modes.h"
#include "Core/records.h"

namespace AutoFillEngine::samples {

namespace AS = authentication_services;

// The date the samples' texts are seen from in golden dumps: 2024-09-01 00:00:00 UTC, after
// every sample date.
inline constexpr Date kSampleNow{std::chrono::seconds(1725148800)};

inline constexpr std::string_view kMailUrl = "https://mail.example.com";
inline constexpr std::string_view kShopRelyingParty = "shop.example.org";
inline constexpr std::string_view kMailId = "share-personal::item-mail";
inline constexpr std::string_view kShopId = "share-personal::item-shop";
inline constexpr std::string_view kWikiId = "share-work::item-wiki";

// Mail, Shop and Team wiki, without passkeys.
std::vector<Core::BridgedLogin> sampleLogins();

// `count` logins of ten kinds ("Bank 0001" on https://bank0001.example, "user0001@bank.example",
// ...), with dates over the two years before kSampleNow, every third never autofilled.
std::vector<Core::BridgedLogin> generatedLogins(std::size_t count);

// Shop's passkey number `index` (1, 2, ...) for `rpId`, made on a named device.
Core::BridgedPasskey shopPasskey(int index, std::string_view rpId = kShopRelyingParty);

// The samples with `count` passkeys of Shop for its relying party.
std::vector<Core::BridgedLogin> sampleLoginsWithShopPasskeys(int count);

// A passkey assertion for `rpId`.
AS::ASPasskeyCredentialRequestParameters assertionParameters(std::string_view rpId = kShopRelyingParty);

// A passkey registration for `rpId` and `userName`.
CredentialRequest registrationRequest(std::string_view rpId = kShopRelyingParty, std::string_view userName = "ada");

// Icon bytes: a 1 x 1 PNG, and bytes that are no image.
std::vector<std::uint8_t> pngIcon();
std::vector<std::uint8_t> undecodableIcon();

}  // namespace AutoFillEngine::samples
