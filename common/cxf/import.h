#pragma once

// The CXF import: a payload into vaults and items. Each account's collections become vaults
// (their sub-collections' items gathered into them, depth first); a linked item is looked up
// among the account's items by identifier (items sharing an identifier are taken in turn across
// the account's collections, with one warning per shared identifier); items no collection refers
// to go into a trailing vault without record. Each placement converts the CXF item into one item
// record: its kind is chosen from the credential types present, the matching credentials fill
// it, and a second walk places notes, api keys and custom fields.
//
// Only an unreadable payload is an error (DeserializationError, reader.h has its texts); every
// shortfall after reading is a CxfWarning with the item's title, and the import goes on. A
// payload whose links would place more bytes of items than four times its own size fails too:
// "CXF payload places its items more often than its size allows". This is the interface the
// CXP importer calls; it is stable.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cxf/internal/warnings.h"
#include "common/cxf/model.h"
#include "common/cxf/records.h"
#include "types/models/item.h"

namespace cxf::importing {

std::expected<CxfImportResult, CxfError> import_payload(std::string_view payload);

// One CXF item as one item record; its warnings carry its title ("Untitled" for an empty one).
models::ItemData convert_item(const Item& item, std::vector<CxfWarning>& warnings);

// The field conversions the item and identity conversions share.

// A field's value as text: "true"/"false", a date as YYYY-MM-DD, a year and month as 2027-03, a
// Wi-Fi security type's name, any other value's text; the empty text for an absent field.
std::string editable_field_text(const Field& field);

// A date member as YYYY-MM-DD; the empty text when absent. A present value that is no date is
// kept as its text, with the warning "Field '<member>' holds no valid date, imported as text".
std::string date_text(const Field& field, std::string_view member, ItemWarnings& warnings);

// A custom field as an extra field named by its label: "string" text, "concealed-string" hidden,
// "date" the timestamp of its midnight (a value that is no date, or whose midnight lies after
// 9999-12-30, becomes its text with the warning "Field '<name>' holds no valid date, imported as
// text"); every other type its text, with the warning "Field '<name>' has an unsupported field
// type, imported as text".
models::ItemExtraField convert_custom_field(const EditableField& field, ItemWarnings& warnings);

// A custom-fields credential as a section named by its label, "Custom Fields" without one.
models::CustomSection convert_custom_fields_section(const CustomFieldsCredential& credential, ItemWarnings& warnings);

// The otpauth URI of a TOTP credential (an unknown algorithm is SHA1, with the warning "Unknown
// TOTP hash algorithm, defaulting to SHA1").
std::string totp_credential_uri(const TotpCredential& credential, ItemWarnings& warnings);

// Appends one one-time-code field per credential: "TOTP", "TOTP 2", "TOTP 3", ...
void totp_extra_fields(std::span<const TotpCredential* const> credentials, ItemWarnings& warnings,
                       std::vector<models::ItemExtraField>& out);

// "API Key" (hidden), "Username", "Key Type", "URL", "Valid From", "Expires", each when not empty.
std::vector<models::ItemExtraField> api_key_fields(const ApiKeyCredential& credential, ItemWarnings& warnings);

// A text field named `name`, or nothing for an empty value.
std::optional<models::ItemExtraField> section_text_field(std::string_view name, std::string value);

}  // namespace cxf::importing
