/*
 * Checks the vault builder against exact encodings, then the decoding of hand-written vault bytes
 * and what is written back. Records go through vault_from_data and encode_into, raw bytes through
 * parse and encode. The record enums and the schema enums are separate types joined only by their
 * numbers, so their agreement is tested case by case.
 */
#include "types/protos/vault/vault_v1/vault_v1.h"

#include <gtest/gtest.h>

#include "types/protos/descriptors.h"
#include "types/protos/message.h"
#include "types/protos/test_bytes.h"

namespace vault_v1 {
namespace {

using models::VaultData;
using RecordColor = models::VaultColor;
using RecordIcon = models::VaultIcon;
using protos::testing::bytes;
using protos::testing::hex;

TEST(VaultV1, BuilderEncodings) {
  struct Case {
    const char* name;
    VaultData data;
    const char* hex;
  };
  // In the second case 0A 03 is the name and 1A 04 the display: icon1 is number 2 and color10
  // number 11 (0B). A zero icon or color is not written, which leaves 1A 00 for the empty record.
  const Case kCases[] = {
      {"all empty and unspecified", {}, "1A 00"},
      {"name abc, icon1, color10", {"abc", "", {RecordIcon::icon1, RecordColor::color10}}, "0A 03 61 62 63 1A 04 08 02 10 0B"},
      {"description hi, custom, custom", {"", "hi", {RecordIcon::custom, RecordColor::custom}},
       "12 02 68 69 1A 04 08 01 10 01"},
      {"last icon", {"", "", {RecordIcon::icon30, RecordColor::unspecified}}, "1A 02 08 1F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Vault vault = vault_from_data(c.data);
    EXPECT_TRUE(vault.has_display());
    std::vector<std::uint8_t> buffer;
    ASSERT_TRUE(protos::encode_into(vault, buffer).has_value());
    EXPECT_EQ(hex(buffer), c.hex);
  }
}

TEST(VaultV1, RecordCasesBecomeTheSchemaValueOfTheSameName) {
  // The bounds are the case counts: icons run from 0 to 31 and colors from 0 to 11. A new case
  // needs the matching bound raised here, or it goes untested.
  for (int i = 0; i < 32; ++i) {
    const auto icon = vault_from_data({"", "", {static_cast<RecordIcon>(i), RecordColor::unspecified}}).display().icon();
    EXPECT_EQ(static_cast<int>(icon), i);
    EXPECT_TRUE(protos::enum_from_number<VaultIcon>(i).has_value()) << i;
  }
  for (int i = 0; i < 12; ++i) {
    const auto color = vault_from_data({"", "", {RecordIcon::unspecified, static_cast<RecordColor>(i)}}).display().color();
    EXPECT_EQ(static_cast<int>(color), i);
    EXPECT_TRUE(protos::enum_from_number<VaultColor>(i).has_value()) << i;
  }
  // Equal numbers do not prove equal meaning, so a few cases are also compared by name.
  const auto spot = vault_from_data({"", "", {RecordIcon::icon7, RecordColor::custom}});
  EXPECT_EQ(VaultIcon_Name(spot.display().icon()), "ICON7");
  EXPECT_EQ(VaultColor_Name(spot.display().color()), "COLOR_CUSTOM");
  EXPECT_EQ(VaultColor_Name(static_cast<VaultColor>(std::to_underlying(RecordColor::color10))), "COLOR10");
}

TEST(VaultV1, Readings) {
  struct Case {
    const char* input;
    bool has_display;
    int icon;
    int color;
    const char* name;
    const char* written;
  };
  // 0x63 is icon 99, which no case lists, yet the number is kept and written back. Icon -1 takes
  // ten varint bytes, so with its tag the display is 11 (0B) bytes long. Two displays merge field
  // by field: icon 2 and then color 3 give both, while icon 2 and then icon 5 give 5.
  const Case kCases[] = {
      {"1A 00", true, 0, 0, "", "1A 00"},
      {"", false, 0, 0, "", ""},
      {"1A 02 08 63", true, 99, 0, "", "1A 02 08 63"},
      {"1A 0B 08 FF FF FF FF FF FF FF FF FF 01", true, -1, 0, "", "1A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
      {"1A 02 08 02 1A 02 10 03", true, 2, 3, "", "1A 04 08 02 10 03"},
      {"1A 02 08 02 1A 02 08 05", true, 5, 0, "", "1A 02 08 05"},
      {"0A 01 61 0A 01 62", false, 0, 0, "b", "0A 01 62"},
      // A known number with another wire type stays unknown and goes after the known fields.
      {"08 05 0A 01 61", false, 0, 0, "a", "0A 01 61 08 05"},
      {"1A 03 0A 01 78", true, 0, 0, "", "1A 03 0A 01 78"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto vault = protos::parse<Vault>(bytes(c.input));
    ASSERT_TRUE(vault.has_value()) << vault.error().message;
    EXPECT_EQ(vault->has_display(), c.has_display);
    EXPECT_EQ(static_cast<int>(vault->display().icon()), c.icon);
    EXPECT_EQ(static_cast<int>(vault->display().color()), c.color);
    EXPECT_EQ(vault->name(), c.name);
    EXPECT_EQ(hex(protos::encode(*vault).value()), c.written);
  }
  EXPECT_EQ(protos::enum_from_number<VaultIcon>(99), std::nullopt);
}

TEST(VaultV1, IconBeyond32BitsFails) {
  // The varint is 8 shifted left by 28, that is 2147483648, one above the largest 32-bit signed
  // value.
  const auto vault = protos::parse<Vault>(bytes("1A 06 08 80 80 80 80 08"));
  ASSERT_FALSE(vault.has_value());
  EXPECT_NE(vault.error().message.find("murvane_kelto_vault_v1.VaultDisplayPreferences.icon"), std::string::npos)
      << vault.error().message;
}

TEST(VaultV1, BuiltVaultHasNoUnknownFieldsAndZeroCachedSizes) {
  // Building computes no sizes, so the cached ones are still 0.
  const Vault vault = vault_from_data({"n", "d", {RecordIcon::icon2, RecordColor::color2}});
  EXPECT_EQ(vault.GetCachedSize(), 0);
  EXPECT_EQ(vault.display().GetCachedSize(), 0);
  EXPECT_TRUE(vault.GetReflection()->GetUnknownFields(vault).empty());
}

}  // namespace
}  // namespace vault_v1
