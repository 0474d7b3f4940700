/*
 * Offers the CXF exporter and importer of common/cxf to the host. Both operations run inside
 * base::guard and return either the CxfError of the library or an internal error through one
 * result type. An export first walks the whole input for enumeration values outside their cases
 * and only then writes the payload, while an import goes straight to the parser.
 */
#include "mobile/cxf/serialization.h"

#include <optional>
#include <string>
#include <variant>

#include "common/cxf/export.h"
#include "common/cxf/import.h"

namespace mobile {
namespace {

// The export writes an enumeration value outside its cases as nothing; the offered object
// refuses it, as the other offered objects do.
std::optional<base::InternalError> unreadable_enumerations(const cxf::CxfExportInput& input) {
  using models::CardType;
  using models::WifiSecurity;
  for (const cxf::CxfVaultWithItems& vault : input.vaults) {
    for (const cxf::ItemWithMetadata& entry : vault.items) {
      // An item holds one content alternative, so at most one branch applies; items of other kinds
      // pass unchecked.
      if (const auto* card = std::get_if<models::CreditCardItem>(&entry.item.content)) {
        // The enum type can carry a number that no case has, so the value is compared as an
        // integer: 9 gives "Invalid CardType enum value: 9". A case added to CardType must be
        // listed here too, or its cards are refused.
        auto known = base::enum_from_int(
            "input", "CardType", static_cast<std::int64_t>(card->cardType),
            {CardType::unspecified, CardType::other, CardType::visa, CardType::mastercard, CardType::americanExpress});
        if (!known) return known.error();
      } else if (const auto* wifi = std::get_if<models::WifiItem>(&entry.item.content)) {
        auto known = base::enum_from_int("input", "WifiSecurity", static_cast<std::int64_t>(wifi->security),
                                         {WifiSecurity::unspecifiedWifiSecurity, WifiSecurity::wpa, WifiSecurity::wpa2,
                                          WifiSecurity::wpa3, WifiSecurity::wep});
        if (!known) return known.error();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

CxfSerialization::Result<cxf::CxfExportResult> CxfSerialization::export_cxf(const cxf::CxfExportInput& input) const {
  return base::guard([&]() -> Result<cxf::CxfExportResult> {
    // A single bad value refuses the whole export before anything is written, instead of becoming
    // a warning.
    if (auto refused = unreadable_enumerations(input)) return std::unexpected(std::move(*refused));
    auto exported = cxf::exporting::export_payload(input);
    if (!exported) return std::unexpected(std::move(exported.error()));
    // The caller's copy; the wiped buffer is released wiped.
    return cxf::CxfExportResult{std::string(base::view(exported->payload)), std::move(exported->warnings)};
  });
}

CxfSerialization::Result<cxf::CxfImportResult> CxfSerialization::import_cxf(std::string_view payload) const {
  return base::guard([&]() -> Result<cxf::CxfImportResult> {
    auto imported = cxf::importing::import_payload(payload);
    if (!imported) return std::unexpected(std::move(imported.error()));
    return std::move(*imported);
  });
}

}  // namespace mobile
