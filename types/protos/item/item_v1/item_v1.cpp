/*
 * Ties the general protobuf helpers to the item schema: size limits and encoding stay in
 * protos::encode, and the failure text is built here.
 */
#include "types/protos/item/item_v1/item_v1.h"

#include <string>

#include "types/protos/descriptors.h"

namespace item_v1 {

const google::protobuf::FileDescriptor* file_descriptor() { return Item::descriptor()->file(); }

const std::vector<std::uint8_t>& stored_descriptor() {
  // The static makes initialization happen once even when several threads call first together.
  static const std::vector<std::uint8_t> bytes = protos::stored_descriptor(file_descriptor());
  return bytes;
}

std::expected<std::vector<std::uint8_t>, protos::EncodeError> write_item_bytes(const Item& item) {
  return protos::encode(item);
}

models::Error serialize_error(protos::EncodeError failure) {
  return models::Error("Error serializing item to proto: " + failure.message());
}

}  // namespace item_v1
