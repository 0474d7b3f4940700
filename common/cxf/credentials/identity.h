#pragma once

// Identities across the exchange. CXF has no identity credential: an identity travels as
// person-name, address, drivers-license, passport and identity-document credentials, the texts
// without a member of their own as custom fields with fixed labels, and the members without a
// place in the identity record as sections named "Person Name", "Driver's License", "Passport"
// and "Identity Document", which the export reads back.

#include <vector>

#include "common/cxf/internal/export_fields.h"
#include "common/cxf/internal/warnings.h"
#include "common/cxf/model.h"
#include "types/models/item.h"

namespace cxf::exporting {

// The identity's credentials (export), in order: person-name, address, drivers-license, passport,
// identity-document, one custom-fields credential for the remaining texts and extra fields, one
// per section that is not reserved. Each is kept by the restriction by its own kind, the
// custom-fields credentials only when all five identity kinds are allowed; date warnings are
// given even for a credential that the restriction then drops.
void identity_credentials(const models::IdentityItem& identity, const Allowed& allowed, ItemWarnings& warnings,
                          std::vector<Credential>& out);

}  // namespace cxf::exporting

namespace cxf::importing {

// The identity of an item's credentials (all of them, in order): address, person-name,
// drivers-license, identity-document and passport members into the identity's fields, what has
// no field of its own into sections "Person Name", "Driver's License", "Passport", "Identity
// Document"; labelled custom-fields credentials as sections at once; unlabelled ones' "string"
// fields with one of the 17 known labels into their fields, the rest into "Custom Fields".
models::IdentityItem convert_identity(const std::vector<Credential>& credentials, ItemWarnings& warnings);

}  // namespace cxf::importing
