/*
 * Runs CxfSerialization against the real exporter and importer. The cases cover the exact JSON of
 * a note, the warning for an item that cannot be carried, the two kinds of export failure, and a
 * round trip from export back to equal records.
 */
#include "mobile/cxf/serialization.h"

#include <gtest/gtest.h>

#include <variant>

namespace mobile {
namespace {

// Puts the item alone in one vault "V" with default metadata, which is where the zero timestamps
// in the expected payload come from.
cxf::CxfExportInput one_item(models::ItemData item) {
  cxf::CxfExportInput in;
  in.exporterRpId = "kelto.example";
  in.exporterDisplayName = "Kelto";
  in.vaults.push_back({models::VaultData{"V", {}, {}}, {{std::move(item), {}}}});
  return in;
}

TEST(CxfSerialization, ExportsThePayloadAndItsWarnings) {
  models::ItemData note;
  note.title = "N";
  note.note = "text";
  note.itemUuid = "n";
  models::ItemData empty;
  empty.title = "E";
  auto in = one_item(note);
  // The second item has a title but nothing to export, so it must show up in the warnings and
  // leave the export a success.
  in.vaults[0].items.push_back({empty, {}});
  auto out = CxfSerialization().export_cxf(in);
  ASSERT_TRUE(out);
  // The id is itemUuid "n" in unpadded Base64: byte 0x6E splits into the six-bit groups 27 and 32,
  // which are "b" and "g".
  EXPECT_NE(out->payload.find(R"("items":[{"id":"bg","creationAt":0,"modifiedAt":0,"title":"N","credentials":[)"
                              R"({"type":"note","content":{"fieldType":"string","value":"text"}}]}])"),
            std::string::npos)
      << out->payload;
  EXPECT_EQ(out->warnings, (std::vector<cxf::CxfWarning>{{"E", "Item has no credentials to export and will be skipped",
                                                          cxf::CxfWarningKind::unsupportedItemType}}));
}

TEST(CxfSerialization, ExportFailures) {
  models::ItemData bad;
  // 0xC0 cannot occur in UTF-8, so the fault is at index 0. The exporter finds it, hence a
  // CxfError and not an internal error.
  bad.note = "\xC0\x80";
  auto out = CxfSerialization().export_cxf(one_item(bad));
  ASSERT_FALSE(out);
  EXPECT_EQ(std::get<cxf::CxfError>(out.error()), cxf::CxfError::serialization("invalid UTF-8 byte at index 0: 0xC0"));

  models::ItemData card;
  // The cast makes a value that no case has. The check ahead of the exporter refuses it, hence the
  // internal error that names the argument.
  card.content = models::CreditCardItem{.cardType = static_cast<models::CardType>(9)};
  out = CxfSerialization().export_cxf(one_item(card));
  ASSERT_FALSE(out);
  EXPECT_EQ(base::message_of(out.error()), "argument input: Invalid CardType enum value: 9");
  models::ItemData wifi;
  wifi.content = models::WifiItem{.security = static_cast<models::WifiSecurity>(5)};
  out = CxfSerialization().export_cxf(one_item(wifi));
  ASSERT_FALSE(out);
  EXPECT_EQ(base::message_of(out.error()), "argument input: Invalid WifiSecurity enum value: 5");
}

TEST(CxfSerialization, ImportsWhatItExports) {
  models::ItemData note;
  note.title = "N";
  note.note = "text";
  const auto exported = CxfSerialization().export_cxf(one_item(note));
  ASSERT_TRUE(exported);
  const auto imported = CxfSerialization().import_cxf(exported->payload);
  ASSERT_TRUE(imported);
  ASSERT_EQ(imported->vaults.size(), 1u);
  EXPECT_EQ(imported->vaults[0].vault, (models::VaultData{"V", "", {}}));
  ASSERT_EQ(imported->vaults[0].items.size(), 1u);
  // The whole record is compared, so fields left at their defaults must survive the round trip as
  // well.
  EXPECT_EQ(imported->vaults[0].items[0], note);
  EXPECT_TRUE(imported->warnings.empty());

  // Sound JSON without the required field; column 2 is the closing brace, where the parser learns
  // that `version` is missing.
  const auto refused = CxfSerialization().import_cxf("{}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<cxf::CxfError>(refused.error()),
            cxf::CxfError::deserialization("missing field `version` at line 1, column 2"));
}

}  // namespace
}  // namespace mobile
