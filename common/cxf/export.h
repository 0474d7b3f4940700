#pragma once

// The CXF export: vaults and their items as one CXF payload. The header names the exporting
// manager; one account (random id, empty "username" and "email") holds every exported item and
// one collection per vault (random id, the vault's name and description) linking its items.
// Each item goes through one frame: an alias is left out; the item's own kind becomes its
// credentials (logins, cards, SSH keys, Wi-Fi networks, custom items, identities, passkeys);
// one-time codes kept as custom fields become TOTP credentials; the remaining custom fields one
// custom-fields credential; the note a note credential. An item without credentials is left out.
//
// Nothing in the items stops the export: every problem with an item, a credential or a field
// becomes a CxfWarning carrying the item's title, and the export goes on. The only error is the
// writer's (SerializationError), for a text that is not UTF-8.
//
// A restriction (the CXP exporter's) lists the credential kinds that may be written; without
// one, everything may. This is the interface the CXP exporter calls; it is stable.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/base/secret_string.h"
#include "common/cxf/model.h"
#include "common/cxf/records.h"
#include "types/models/item.h"

namespace cxf::exporting {

// Fills its span with random bytes: the identifiers of collections, the account and items
// without itemUuid, and the new PRF secrets. Tests fix it; the default is the system's CSPRNG.
using RandomFill = std::function<void(std::span<std::uint8_t>)>;

// crypto::random_bytes.
void system_random(std::span<std::uint8_t> out);

// Absent: every kind allowed. Present: only the kinds listed.
using Restriction = std::optional<std::vector<CxfCredentialKind>>;

struct ExportedPayload {
  base::SecretString payload;            // the compact JSON text, in wiped memory
  std::vector<CxfWarning> warnings;      // in the order they arose
  std::vector<CxfCredentialKind> kinds;  // kinds written, in first-seen order, no repeats
};

std::expected<ExportedPayload, CxfError> export_payload(const CxfExportInput& input,
                                                        const Restriction& restriction = std::nullopt,
                                                        const RandomFill& random = system_random);

// A custom section as a custom-fields credential: "label" the section's name (also when
// empty), "fields" its fields converted as custom fields (text "string", hidden
// "concealed-string", timestamp "date" of its UTC day, dropped outside the exported range;
// one-time codes dropped), no "id". Returned also when no field remains.
CustomFieldsCredential boxed_credential(const models::CustomSection& section);

// Appends the value of each one-time-code field of `fields`, in order, empty values included.
void collect_totp_fields(const std::vector<models::ItemExtraField>& fields, std::vector<std::string>& out);

// The credential-kind code of a credential: address 0 ... wifi 13; file, generated-password,
// item-reference and unknown types 14.
CxfCredentialKind variant_code(const Credential& credential);

}  // namespace cxf::exporting
