#pragma once

// Offered object MurvaneKeltoSerialization: item, vault, folder and attachment records to and
// from their stored bytes, and changed records written over stored bytes without losing the
// fields this schema does not know. Stateless; hold it in a std::shared_ptr where a shared
// handle is wanted.
//
// A throwing operation fails with ProtoSerializationError carrying the failing step's context
// text alone (item serialization appends the encoder's text); a list operation never fails for
// a bad input but reports it as a ParseError with the long diagnostic text. Every operation
// also fails with the internal error for a record it cannot read: a text that is not UTF-8
// (bytes that every reader refuses) or an enumeration value outside its cases.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/base/error.h"
#include "types/models/attachment.h"
#include "types/models/error.h"
#include "types/models/folder.h"
#include "types/models/item.h"
#include "types/models/parse_result.h"
#include "types/models/vault.h"

namespace mobile {

class MurvaneKeltoSerialization {
 public:
  using Bytes = std::vector<std::uint8_t>;
  template <class T>
  using Result = base::ApiResult<T, models::ProtoSerializationError>;
  template <class T>
  using ListResult = std::expected<T, base::InternalError>;

  Result<Bytes> item_data_serialize(const models::ItemData& item) const;
  Result<models::ItemData> item_data_deserialize(std::span<const std::uint8_t> data) const;
  ListResult<models::ItemDataParseResult> item_data_deserialize_many(std::span<const Bytes> data) const;
  // Every known field from `updated`; the unknown fields of `original` wherever the two
  // messages line up (not inside list elements). Nothing checks that both are one item.
  Result<Bytes> item_data_perform_update(std::span<const std::uint8_t> original, const models::ItemData& updated) const;

  Result<Bytes> vault_data_serialize(const models::VaultData& vault) const;
  Result<models::VaultData> vault_data_deserialize(std::span<const std::uint8_t> data) const;
  ListResult<models::VaultDataParseResult> vault_data_deserialize_many(std::span<const Bytes> data) const;
  Result<Bytes> vault_data_perform_update(std::span<const std::uint8_t> original,
                                          const models::VaultData& updated) const;

  Result<Bytes> folder_data_serialize(const models::FolderData& folder) const;
  Result<models::FolderData> folder_data_deserialize(std::span<const std::uint8_t> data) const;
  ListResult<models::FolderDataParseResult> folder_data_deserialize_many(std::span<const Bytes> data) const;
  Result<Bytes> folder_data_perform_update(std::span<const std::uint8_t> original,
                                           const models::FolderData& updated) const;

  Result<Bytes> item_attachment_content_serialize(const models::ItemAttachmentContent& content) const;
  Result<models::ItemAttachmentContent> item_attachment_content_deserialize(std::span<const std::uint8_t> data) const;
  ListResult<models::ItemAttachmentContentParseResult> item_attachment_content_deserialize_many(
      std::span<const Bytes> data) const;
};

}  // namespace mobile
