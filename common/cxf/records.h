#pragma once

// The API records of the credential exchange: what the export takes and gives, what the import
// gives, the warnings both make, their error and the credential-kind codes. Fields are in the
// order in which they cross the API. The item and vault records are those of types/models.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/models/item.h"
#include "types/models/vault.h"

namespace cxf {

struct ItemMetadata {
  std::uint64_t createdAt = 0;   // seconds since 1970-01-01T00:00:00Z, written unchanged
  std::uint64_t modifiedAt = 0;  // likewise
  bool pinned = false;
  friend bool operator==(const ItemMetadata&, const ItemMetadata&) = default;
};

struct ItemWithMetadata {
  models::ItemData item;
  ItemMetadata metadata;
  friend bool operator==(const ItemWithMetadata&, const ItemWithMetadata&) = default;
};

struct CxfVaultWithItems {
  models::VaultData vault;
  std::vector<ItemWithMetadata> items;  // in output order
  friend bool operator==(const CxfVaultWithItems&, const CxfVaultWithItems&) = default;
};

struct CxfExportInput {
  std::vector<CxfVaultWithItems> vaults;  // in output order
  std::string exporterRpId;
  std::string exporterDisplayName;
  std::uint64_t timestamp = 0;
  friend bool operator==(const CxfExportInput&, const CxfExportInput&) = default;
};

enum class CxfWarningKind : std::uint8_t {
  unsupportedCredential,
  unsupportedItemType,
  partialFieldMapping,
  malformedInput,
};

// One thing that was left out, changed or could not be read.
struct CxfWarning {
  std::optional<std::string> itemTitle;  // the export always sets it; the import's identifier warnings do not
  std::string message;
  CxfWarningKind kind = CxfWarningKind::malformedInput;
  friend bool operator==(const CxfWarning&, const CxfWarning&) = default;
};

struct CxfExportResult {
  std::string payload;  // the CXF JSON document
  std::vector<CxfWarning> warnings;
  friend bool operator==(const CxfExportResult&, const CxfExportResult&) = default;
};

struct CxfImportedVault {
  std::optional<models::VaultData> vault;  // absent for the items no collection refers to
  std::vector<models::ItemData> items;
  friend bool operator==(const CxfImportedVault&, const CxfImportedVault&) = default;
};

struct CxfImportResult {
  std::vector<CxfImportedVault> vaults;
  std::vector<CxfWarning> warnings;
  friend bool operator==(const CxfImportResult&, const CxfImportResult&) = default;
};

// The error of the export (SerializationError) and of the import (DeserializationError).
struct CxfError {
  enum Kind : std::uint8_t { SerializationError, DeserializationError };
  Kind kind = SerializationError;
  std::string text;

  static CxfError serialization(std::string text) { return {SerializationError, std::move(text)}; }
  static CxfError deserialization(std::string text) { return {DeserializationError, std::move(text)}; }

  const std::string& message() const { return text; }
  friend bool operator==(const CxfError&, const CxfError&) = default;
};

// One byte naming a kind of CXF credential; `other` stands for file, generated-password,
// item-reference and unknown types.
enum class CxfCredentialKind : std::uint8_t {
  address = 0,
  apiKey = 1,
  basicAuth = 2,
  creditCard = 3,
  customFields = 4,
  driversLicense = 5,
  identityDocument = 6,
  note = 7,
  passkey = 8,
  passport = 9,
  personName = 10,
  sshKey = 11,
  totp = 12,
  wifi = 13,
  other = 14,
};

}  // namespace cxf
