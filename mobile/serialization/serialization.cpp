/*
 * Converts item, vault, folder and attachment records to and from protobuf bytes, singly or in
 * lists, and rewrites stored bytes from an updated record. Single-record methods go through
 * offered, which checks the arguments, runs the conversion and turns a core error into a
 * ProtoSerializationError. List methods go through offered_many and use the same decode helpers,
 * but a failed input becomes an entry in the result instead of ending the call. Updates go through
 * perform_update, which keeps the stored message's unknown fields. Item messages can hold passkey
 * contents, so they are wiped after their last use.
 */
#include "mobile/serialization/serialization.h"

#include <string_view>
#include <utility>

#include "mobile/serialization/decode_many.h"
#include "types/models/arguments.h"
#include "types/protos/file_metadata/file_metadata.h"
#include "types/protos/folder/folder_v1/folder_v1.h"
#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"
#include "types/protos/vault/vault_v1/vault_v1.h"
#include "types/protos/wire_check.h"

namespace mobile {
namespace {

using Bytes = MurvaneKeltoSerialization::Bytes;
template <class T>
using Result = MurvaneKeltoSerialization::Result<T>;
// The result form of the steps in this file before offered turns their error into the public one.
template <class T>
using Core = std::expected<T, models::Error>;

// Context texts attached to a protobuf error to say which step failed. Items have none for
// serializing, because item_v1::serialize_error builds that error.
constexpr std::string_view kDecodeItem = "Error decoding Item from proto";
constexpr std::string_view kDecodeVault = "Error decoding Vault from proto";
constexpr std::string_view kDecodeFolder = "Error decoding Folder from proto";
constexpr std::string_view kDecodeFileMetadata = "Error decoding FileMetadata from proto";
constexpr std::string_view kSerializeVault = "Error serializing vault to proto";
constexpr std::string_view kSerializeFolder = "Error serializing folder to proto";
constexpr std::string_view kSerializeFileMetadata = "Error serializing FileMetadata to proto";
constexpr std::string_view kDecodeOriginal = "Error decoding original message from proto";
constexpr std::string_view kSerializeUpdated = "Error serializing updated message to proto";

// Runs a core step behind the fault guard, refusing unreadable arguments first; a core error
// crosses as its own text.
template <class T, class Check, class F>
Result<T> offered(Check&& check, F&& step) {
  // The check runs inside the guard too, so a fault in it is handled like one in the step.
  return base::guard([&]() -> Result<T> {
    // Returning here means that the step never sees an argument the check refused.
    if (std::optional<base::InternalError> refused = check()) return std::unexpected(std::move(*refused));
    Core<T> done = step();
    // A refused argument and a failed conversion stay distinct for the caller: the first is an
    // InternalError, this one a ProtoSerializationError.
    if (!done) return std::unexpected(models::ProtoSerializationError::from(done.error()));
    return std::move(*done);
  });
}

// The check for methods that take only bytes: there is nothing to refuse beforehand, and malformed
// bytes are reported by the decoder as a core error.
std::optional<base::InternalError> readable() { return std::nullopt; }

// With three inputs of which the second is malformed, successes holds two records and errors one
// entry with index 1. Positions in successes therefore do not match input positions once an input
// has failed.
template <class Record, class Decode>
std::expected<models::ParseResult<Record>, base::InternalError> offered_many(std::span<const Bytes> data,
                                                                             Decode&& decode) {
  return base::guard(
      [&] { return serialization::decode_many<Record>(data.size(), [&](std::size_t i) { return decode(data[i]); }); });
}

// Shared by the vault and folder serializers and by every update; the context is used only when
// encoding fails.
template <class M>
Core<Bytes> encode(const M& message, std::string_view context) {
  auto bytes = protos::encode(message);
  if (!bytes) return std::unexpected(models::proto_error(bytes.error(), context));
  return std::move(*bytes);
}

// Builds nothing itself: `built` is the message of the updated record.
template <class M>
Core<Bytes> perform_update(std::span<const std::uint8_t> original, M& built) {
  // The original must parse as the same message type, or the update fails before anything is
  // encoded.
  auto stored = protos::parse<M>(original);
  if (!stored) return std::unexpected(models::proto_error(stored.error(), kDecodeOriginal));
  // Must come before encoding. The stored message gives only its unknown fields, and the known
  // ones come from the updated record; without this step an update would lose data written under a
  // newer schema.
  protos::carry_unknown_fields(*stored, built);
  // Only items need this, so the branch is compiled for no other type. The stored copy is not read
  // again, and wiping it before encoding covers a failed encoding too. The built message belongs
  // to the caller, which wipes it.
  if constexpr (std::is_same_v<M, item_v1::Item>) item_v1::wipe_passkey_contents(*stored);
  return encode(built, kSerializeUpdated);
}

Core<models::ItemData> decode_item(std::span<const std::uint8_t> data) {
  auto message = protos::parse<item_v1::Item>(data);
  if (!message) return std::unexpected(models::proto_error(message.error(), kDecodeItem));
  // The result is held in a variable so that the wipe below runs whether the conversion succeeded
  // or failed.
  auto item = item_v1::item_to_data(*message);
  item_v1::wipe_passkey_contents(*message);
  return item;
}

Core<models::VaultData> decode_vault(std::span<const std::uint8_t> data) {
  auto message = protos::parse<vault_v1::Vault>(data);
  if (!message) return std::unexpected(models::proto_error(message.error(), kDecodeVault));
  // The conversion can fail as well, for a message that parsed; its error is returned as it
  // stands, without the decode context.
  return vault_v1::vault_to_data(*message);
}

Core<models::FolderData> decode_folder(std::span<const std::uint8_t> data) {
  auto message = protos::parse<folder_v1::Folder>(data);
  if (!message) return std::unexpected(models::proto_error(message.error(), kDecodeFolder));
  return folder_v1::folder_to_data(*message);
}

// file_metadata::decode goes from bytes to the record in one step, so there is no message here to
// convert or wipe.
Core<models::ItemAttachmentContent> decode_attachment(std::span<const std::uint8_t> data) {
  auto content = file_metadata::decode(data);
  if (!content) return std::unexpected(models::proto_error(content.error(), kDecodeFileMetadata));
  return std::move(*content);
}

}  // namespace

Result<Bytes> MurvaneKeltoSerialization::item_data_serialize(const models::ItemData& item) const {
  return offered<Bytes>([&] { return models::unreadable_item("item", item); },
                        [&]() -> Core<Bytes> {
                          item_v1::Item message = item_v1::item_from_data(item);
                          // Encode, wipe, then look at the result: testing for the error first
                          // would return with the passkey contents still in the message.
                          auto bytes = protos::encode(message);
                          item_v1::wipe_passkey_contents(message);
                          if (!bytes) return std::unexpected(item_v1::serialize_error(bytes.error()));
                          return std::move(*bytes);
                        });
}

Result<models::ItemData> MurvaneKeltoSerialization::item_data_deserialize(std::span<const std::uint8_t> data) const {
  return offered<models::ItemData>(readable, [&] { return decode_item(data); });
}

MurvaneKeltoSerialization::ListResult<models::ItemDataParseResult>
MurvaneKeltoSerialization::item_data_deserialize_many(std::span<const Bytes> data) const {
  // Each failure keeps its diagnostic text and index, so here a core error does not become a
  // ProtoSerializationError.
  return offered_many<models::ItemData>(data, decode_item);
}

Result<Bytes> MurvaneKeltoSerialization::item_data_perform_update(std::span<const std::uint8_t> original,
                                                                  const models::ItemData& updated) const {
  // The updated record is checked before the original is parsed, so when both are bad the caller
  // gets the argument error.
  return offered<Bytes>([&] { return models::unreadable_item("updated", updated); },
                        [&] {
                          item_v1::Item built = item_v1::item_from_data(updated);
                          // Holding the result lets the wipe run also when the original did not
                          // parse or the encoding failed.
                          auto bytes = perform_update(original, built);
                          item_v1::wipe_passkey_contents(built);
                          return bytes;
                        });
}

Result<Bytes> MurvaneKeltoSerialization::vault_data_serialize(const models::VaultData& vault) const {
  // The temporary message lives until encode returns, and encode hands back bytes of its own.
  return offered<Bytes>([&] { return models::unreadable_vault("vault", vault); },
                        [&] { return encode(vault_v1::vault_from_data(vault), kSerializeVault); });
}

Result<models::VaultData> MurvaneKeltoSerialization::vault_data_deserialize(std::span<const std::uint8_t> data) const {
  return offered<models::VaultData>(readable, [&] { return decode_vault(data); });
}

MurvaneKeltoSerialization::ListResult<models::VaultDataParseResult>
MurvaneKeltoSerialization::vault_data_deserialize_many(std::span<const Bytes> data) const {
  return offered_many<models::VaultData>(data, decode_vault);
}

Result<Bytes> MurvaneKeltoSerialization::vault_data_perform_update(std::span<const std::uint8_t> original,
                                                                   const models::VaultData& updated) const {
  return offered<Bytes>([&] { return models::unreadable_vault("updated", updated); },
                        [&] {
                          // Not const, because perform_update adds the stored message's unknown
                          // fields to it.
                          vault_v1::Vault built = vault_v1::vault_from_data(updated);
                          return perform_update(original, built);
                        });
}

Result<Bytes> MurvaneKeltoSerialization::folder_data_serialize(const models::FolderData& folder) const {
  // The name is the one folder text checked before the message is built.
  return offered<Bytes>([&] { return models::unreadable_texts("folder", {folder.name}); },
                        [&] { return encode(folder_v1::folder_from_data(folder), kSerializeFolder); });
}

Result<models::FolderData> MurvaneKeltoSerialization::folder_data_deserialize(
    std::span<const std::uint8_t> data) const {
  return offered<models::FolderData>(readable, [&] { return decode_folder(data); });
}

MurvaneKeltoSerialization::ListResult<models::FolderDataParseResult>
MurvaneKeltoSerialization::folder_data_deserialize_many(std::span<const Bytes> data) const {
  return offered_many<models::FolderData>(data, decode_folder);
}

Result<Bytes> MurvaneKeltoSerialization::folder_data_perform_update(std::span<const std::uint8_t> original,
                                                                    const models::FolderData& updated) const {
  return offered<Bytes>([&] { return models::unreadable_texts("updated", {updated.name}); },
                        [&] {
                          // Follows the vault update: build from the new record, merge in the
                          // unknown fields, encode.
                          folder_v1::Folder built = folder_v1::folder_from_data(updated);
                          return perform_update(original, built);
                        });
}

Result<Bytes> MurvaneKeltoSerialization::item_attachment_content_serialize(
    const models::ItemAttachmentContent& content) const {
  return offered<Bytes>(
      [&] {
        return models::unreadable_texts("content", {content.name, content.mimeType});
      },
      [&]() -> Core<Bytes> {
        // This encoder takes the record itself and not a message, so the error context is added
        // here instead of through the encode helper.
        auto bytes = file_metadata::encode(content);
        if (!bytes) return std::unexpected(models::proto_error(bytes.error(), kSerializeFileMetadata));
        return std::move(*bytes);
      });
}

Result<models::ItemAttachmentContent> MurvaneKeltoSerialization::item_attachment_content_deserialize(
    std::span<const std::uint8_t> data) const {
  return offered<models::ItemAttachmentContent>(readable, [&] { return decode_attachment(data); });
}

MurvaneKeltoSerialization::ListResult<models::ItemAttachmentContentParseResult>
MurvaneKeltoSerialization::item_attachment_content_deserialize_many(std::span<const Bytes> data) const {
  // Uses the same helper as the single form, so an input accepted there is accepted in a list as
  // well.
  return offered_many<models::ItemAttachmentContent>(data, decode_attachment);
}

}  // namespace mobile
