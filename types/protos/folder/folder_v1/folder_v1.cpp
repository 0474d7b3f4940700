/*
 * Moves a folder's name between its record and its protobuf message, and serves the file's
 * descriptor as an object or as bytes.
 */
#include "types/protos/folder/folder_v1/folder_v1.h"

#include <utility>

#include "types/protos/descriptors.h"

namespace folder_v1 {

const google::protobuf::FileDescriptor* file_descriptor() { return Folder::descriptor()->file(); }

const std::vector<std::uint8_t>& stored_descriptor() {
  // A function-local static is initialised once, even under concurrent first calls.
  static const std::vector<std::uint8_t> bytes = protos::stored_descriptor(file_descriptor());
  return bytes;
}

Folder folder_from_data(models::FolderData data) {
  Folder folder;
  folder.set_name(std::move(data.name));
  return folder;
}

models::FolderData folder_to_data(Folder& folder) { return {std::move(*folder.mutable_name())}; }

}  // namespace folder_v1
