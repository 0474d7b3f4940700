/*
 * Builds one item record per call of item(), which fills the common fields itself and leaves the
 * variant part to a builder for the wanted kind; those builders share the small ones for texts,
 * byte strings, extra fields and sections. Every draw comes from the one generator, so a record
 * depends on the seed and on all draws made before it. Adding, dropping or reordering a draw
 * therefore changes what follows for an unchanged seed.
 */
#pragma once

// Test helper: seeded random item records of every kind, with every field exercised (empty and
// non-empty texts, multi-byte UTF-8, absent and present optionals, lists of zero to three).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "types/models/item.h"

namespace models::testing {

class RandomItems {
 public:
  explicit RandomItems(std::uint32_t seed) : rng_(seed) {}

  // An item whose content has the case at `kind` (0 note ... 7 custom).
  ItemData item(std::size_t kind) {
    ItemData out;
    out.title = text();
    out.note = text();
    out.itemUuid = text();
    out.content = content(kind);
    out.extraFields = extra_fields();
    // Three shapes arise: no platform part, one without its android part, and one with it, whose
    // app list may still be empty.
    if (chance()) {
      out.platformSpecific.emplace();
      if (chance()) {
        auto& android = out.platformSpecific->android.emplace();
        for (int i = count(); i > 0; --i) android.allowedApps.push_back({text(), texts(), text()});
      }
    }
    // A present icon may hold no bytes, which is a different record from one with no icon.
    if (chance()) out.customIcon = bytes();
    return out;
  }

  std::string text() {
    static const char* const kPieces[] = {"a", "Zz", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91",
                                          "|", "\"", "\n"};
    std::string out;
    // Whole pieces are joined, so a multi-byte character is never cut and the text stays valid
    // UTF-8; a draw of 0 gives the empty text.
    for (int n = pick(0, 4); n > 0; --n) out += kPieces[pick(0, std::size(kPieces) - 1)];
    return out;
  }

 private:
  // Both bounds are inclusive, hence the `- 1` after std::size at the callers. The standard leaves
  // the distribution's algorithm open, so a seed repeats its records only under the same library
  // implementation.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }
  bool chance() { return pick(0, 1) == 1; }
  int count() { return pick(0, 3); }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = count(); i > 0; --i) out.push_back(text());
    return out;
  }

  std::vector<std::uint8_t> bytes() {
    std::vector<std::uint8_t> out;
    for (int i = pick(0, 5); i > 0; --i) out.push_back(static_cast<std::uint8_t>(pick(0, 255)));
    return out;
  }

  ItemExtraFieldContent field_content() {
    switch (pick(0, 3)) {
      case 0: return ExtraFieldText{text()};
      case 1: return ExtraFieldTotp{text()};
      case 2: return ExtraFieldHidden{text()};
      default: {
        static const std::int64_t kTimes[] = {0, -1, 1, 1'700'000'000, INT64_MIN, INT64_MAX};
        return ExtraFieldTimestamp{kTimes[pick(0, std::size(kTimes) - 1)]};
      }
    }
  }

  std::vector<ItemExtraField> extra_fields() {
    std::vector<ItemExtraField> out;
    for (int i = count(); i > 0; --i) out.push_back({text(), field_content()});
    return out;
  }

  std::vector<CustomSection> sections() {
    std::vector<CustomSection> out;
    for (int i = count(); i > 0; --i) out.push_back({text(), extra_fields()});
    return out;
  }

  Passkey passkey() {
    Passkey p;
    p.keyId = text();
    const auto content = bytes();
    p.content.assign(content.begin(), content.end());
    p.domain = text();
    p.rpId = text();
    p.rpName = text();
    p.userName = text();
    p.userDisplayName = text();
    p.userId = bytes();
    // pick returns an int, so the draw is scaled by 4 to get past the signed range, up to
    // 4294967292. A draw of exactly 1 << 30 gives 2^32, which wraps to 0 in unsigned arithmetic.
    p.createTime = chance() ? 0 : static_cast<std::uint32_t>(pick(0, 1 << 30)) * 4u;
    p.note = text();
    p.credentialId = bytes();
    p.userHandle = bytes();
    if (chance()) p.creationData = PasskeyCreationData{text(), text(), text(), text()};
    return p;
  }

  LoginItem login() {
    LoginItem l{text(), text(), text(), texts(), text(), {}, {}};
    for (int i = count(); i > 0; --i) l.passkeys.push_back(passkey());
    for (int i = count(); i > 0; --i) l.autofillUrls.push_back({text(), static_cast<AutofillUrlMode>(pick(0, 6))});
    return l;
  }

  IdentityItem identity() {
    IdentityItem i;
    // kIdentityTexts lists pointers to members, so one loop fills each text named there.
    for (const auto field : kIdentityTexts) i.*field = text();
    i.extraPersonalDetails = extra_fields();
    i.extraAddressDetails = extra_fields();
    i.extraContactDetails = extra_fields();
    i.extraWorkDetails = extra_fields();
    i.extraSections = sections();
    return i;
  }

  ItemContent content(std::size_t kind) {
    switch (kind) {
      case 0: return NoteItem{};
      case 1: return login();
      case 2: return AliasItem{};
      case 3: return CreditCardItem{text(), static_cast<CardType>(pick(0, 4)), text(), text(), text(), text()};
      case 4: return identity();
      case 5: return SshKeyItem{text(), text(), sections()};
      case 6: return WifiItem{text(), text(), static_cast<WifiSecurity>(pick(0, 4)), sections()};
      // Any kind from 7 up lands here, so a larger number still yields a custom item.
      default: return CustomItem{sections()};
    }
  }

  std::mt19937 rng_;
};

}  // namespace models::testing
