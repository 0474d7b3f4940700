#pragma once

// The CXF writer: the data model (model.h) as JSON, members in the standard's order, absent
// members left out, identifiers and keys base64url without padding, the TOTP secret Base32
// without padding. The document is nlohmann's basic_json with ordered members on the wiping
// string type and allocator, and is dumped compactly into a wiping string: a payload holds every
// secret of a vault.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/base/secret_string.h"
#include "common/cxf/model.h"
#include "common/cxf/records.h"
#include "common/json/secret_json.h"

namespace cxf {

using SecretJson = json::SecretJson;

// The JSON of each object (a credential begins with its "type"). An unknown credential and an
// extension are their kept JSON texts, read back; one that is not JSON throws nlohmann's
// parse_error.
SecretJson to_json(const EditableField& field);
SecretJson to_json(const Credential& credential);
SecretJson to_json(const Item& item);
SecretJson to_json(const Collection& collection);
SecretJson to_json(const Account& account);
SecretJson to_json(const Header& header);

// The compact text of `header`. A text that is not UTF-8 (or a kept JSON text that does not
// read) fails with SerializationError and the writer's description, without nlohmann's
// "[json.exception...] " prefix: "invalid UTF-8 byte at index 0: 0xFF".
std::expected<base::SecretString, CxfError> write_payload(const Header& header);

// The text of a nlohmann exception without its "[json.exception.<name>.<id>] " prefix.
std::string exception_text(const nlohmann::json::exception& e);

}  // namespace cxf
