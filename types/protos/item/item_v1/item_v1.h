#pragma once

// The item message (file item_v1.proto, package murvane_kelto_item_v1) and its file-level
// helpers. Decode with protos::parse<item_v1::Item>; the other operations are in
// types/protos/message.h and types/protos/descriptors.h.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "types/models/error.h"
#include "types/models/item.h"
#include "types/protos/item/item_v1/item_v1.pb.h"
#include "types/protos/message.h"

namespace item_v1 {

using murvane_kelto_item_v1::AllowedAndroidApp;
using murvane_kelto_item_v1::AndroidSpecific;
using murvane_kelto_item_v1::AutofillUrl;
using murvane_kelto_item_v1::CardType;
using murvane_kelto_item_v1::Content;
using murvane_kelto_item_v1::CustomSection;
using murvane_kelto_item_v1::ExtraField;
using murvane_kelto_item_v1::ExtraHiddenField;
using murvane_kelto_item_v1::ExtraTextField;
using murvane_kelto_item_v1::ExtraTimestampField;
using murvane_kelto_item_v1::ExtraTotp;
using murvane_kelto_item_v1::Item;
using murvane_kelto_item_v1::ItemAlias;
using murvane_kelto_item_v1::ItemCreditCard;
using murvane_kelto_item_v1::ItemCustom;
using murvane_kelto_item_v1::ItemIdentity;
using murvane_kelto_item_v1::ItemLogin;
using murvane_kelto_item_v1::ItemNote;
using murvane_kelto_item_v1::ItemSSHKey;
using murvane_kelto_item_v1::ItemWifi;
using murvane_kelto_item_v1::Metadata;
using murvane_kelto_item_v1::Passkey;
using murvane_kelto_item_v1::PasskeyCreationData;
using murvane_kelto_item_v1::PlatformSpecific;
using murvane_kelto_item_v1::WifiSecurity;

// The shared descriptor of item_v1.proto, built on first use.
const google::protobuf::FileDescriptor* file_descriptor();

// The file's FileDescriptorProto as canonical bytes, JSON names included; computed once.
const std::vector<std::uint8_t>& stored_descriptor();

// Encodes an item to its stored bytes.
std::expected<std::vector<std::uint8_t>, protos::EncodeError> write_item_bytes(const Item& item);

// "Error serializing item to proto: <failure>"; the failure itself is not kept as a cause.
models::Error serialize_error(protos::EncodeError failure);

// An item message from the record: metadata and content always set, the content's case that of
// the record; a login without autofill rules stores each URL as a rule of the default mode.
// Texts and bytes are copied; no message carries unknown fields.
Item item_from_data(const models::ItemData& data);

inline constexpr std::string_view kMissingContent = "Item content is missing or has an unknown content type";

// The record of a decoded item, whose texts are moved out of `item` (left in no defined state).
// Fails with kMissingContent when the item has no content or no known content case. Absent
// metadata reads as empty; enumeration numbers outside the listed cases read as case 0;
// timestamps lose their nanoseconds; a custom field without a value reads as empty text;
// unknown fields are dropped.
std::expected<models::ItemData, models::Error> item_to_data(Item& item);

// Overwrites the stored passkeys in `item` with zeros before the message is freed: they hold
// private keys.
void wipe_passkey_contents(Item& item);

}  // namespace item_v1
