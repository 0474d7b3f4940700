/*
 * Builds the export input from a generator with a fixed seed, so one program gets the same vaults
 * each time it calls this. Two small helpers, for numbers and for words, draw from the same
 * generator as the choices between kinds, and each item is finished before it is moved into one of
 * the vaults. Because all draws share one sequence, adding, removing or reordering one changes the
 * items after it. Values keep to simple characters, which the plain exporter in the benchmark
 * relies on when it cuts URIs apart.
 */
#pragma once

// The seeded vaults of the credential-exchange benchmarks: 10,000 items in three vaults, seven
// in ten logins (two URLs each, one in five with a one-time code, one in four with a note), the
// rest notes, cards and identities in equal parts. The export benchmark writes them; the import
// benchmark reads the payload back.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/cxf/records.h"
#include "common/encoding/base32.h"

namespace benchcxf {

inline cxf::CxfExportInput seeded_input(std::size_t count = 10'000) {
  std::mt19937_64 rng(0x63786662);
  // Gives 0 to below - 1 without leading zeros, so number(1000) may be "7" as well as "999" and
  // lengths vary.
  const auto number = [&](std::uint64_t below) { return std::to_string(rng() % below); };
  const auto word = [&](std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += static_cast<char>('a' + rng() % 26);
    return out;
  };
  cxf::CxfExportInput input;
  input.exporterRpId = "kelto.example";
  input.exporterDisplayName = "Murvane Kelto";
  input.timestamp = 1'700'000'000;
  for (const char* name : {"Personal", "Work", "Shared"}) input.vaults.push_back({{name, "", {}}, {}});
  for (std::size_t i = 0; i < count; ++i) {
    models::ItemData item;
    // The index keeps the ids unique even if two random words were equal.
    item.itemUuid = "item-" + std::to_string(i) + "-" + word(12);
    // 0 to 6 make a login, 7 a note, 8 a card and 9 an identity.
    const std::uint64_t kind = rng() % 10;
    if (kind < 7) {
      // Letters and digits only, so the name can go into URLs and the one-time-code URI without
      // escaping.
      const std::string site = word(3 + rng() % 8) + number(1000);
      models::LoginItem login;
      // A login gets either an email or a user name, never both.
      if (rng() % 2) {
        login.email = word(6) + "@" + word(5) + ".example";
      } else {
        login.username = word(8);
      }
      login.password = word(10) + number(1'000'000) + "!" + word(6);
      login.urls = {"https://www." + site + ".example/login", "https://" + site + ".example"};
      if (rng() % 5 == 0) {
        // 20 bytes are 160 bits, which fill exactly 32 base32 characters.
        std::vector<std::uint8_t> secret(20);
        for (auto& b : secret) b = static_cast<std::uint8_t>(rng());
        login.totpUri =
            "otpauth://totp/" + site + ":me?secret=" + encoding::base32_encode(secret, false) + "&issuer=" + site;
      }
      if (rng() % 4 == 0) item.note = "Account recovery codes are in the drawer; " + word(40);
      item.title = site;
      item.content = std::move(login);
    } else if (kind == 7) {
      item.title = "Note " + number(100000);
      item.note = word(30) + " " + word(50) + "\n" + word(80);
      // The content is empty; the text of a note is in item.note.
      item.content = models::NoteItem{};
    } else if (kind == 8) {
      item.title = "Card " + number(100);
      // The expiry runs from "2026-01" to "2033-09", with months 01 to 09. The card number has 3
      // to 16 digits, because number() does not pad.
      item.content =
          models::CreditCardItem{word(5) + " " + word(7),
                                 models::CardType::visa,
                                 "4" + number(1'000'000'000) + number(1'000'000),
                                 number(1000),
                                 "20" + std::to_string(26 + rng() % 8) + "-0" + std::to_string(1 + rng() % 9),
                                 number(10000)};
    } else {
      models::IdentityItem identity;
      identity.firstName = word(5);
      identity.lastName = word(8);
      identity.fullName = identity.firstName + " " + identity.lastName;
      identity.email = word(6) + "@" + word(5) + ".example";
      identity.phoneNumber = "+1 555 " + number(10'000'000);
      identity.streetAddress = number(999) + " " + word(7) + " Street";
      identity.city = word(7);
      identity.zipOrPostalCode = number(100000);
      // Years 1950 to 1999, months 01 to 09 and days 10 to 19, so each date exists in the
      // calendar.
      identity.birthdate = "19" + std::to_string(50 + rng() % 50) + "-0" + std::to_string(1 + rng() % 9) + "-1" +
                           std::to_string(rng() % 10);
      identity.extraPersonalDetails = {{"nickname", models::ExtraFieldText{word(6)}}};
      item.title = "Identity " + number(100);
      item.content = std::move(identity);
    }
    // The vault is drawn first, then the two times and the pin, which one item in twenty gets. The
    // times are drawn independently, so a modification time may lie before the creation time.
    input.vaults[rng() % 3].items.push_back(
        {std::move(item), {1'600'000'000 + rng() % 100'000'000, 1'650'000'000 + rng() % 100'000'000, rng() % 20 == 0}});
  }
  return input;
}

}  // namespace benchcxf
