#pragma once

// The folder message (file folder_v1.proto, package murvane_kelto_folder_v1), the builder from
// the folder record and the file-level helpers. Decode with protos::parse<folder_v1::Folder>.

#include <cstdint>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "types/models/folder.h"
#include "types/protos/folder/folder_v1/folder_v1.pb.h"

namespace folder_v1 {

using murvane_kelto_folder_v1::Folder;

// The shared descriptor of folder_v1.proto, built on first use.
const google::protobuf::FileDescriptor* file_descriptor();

// The file's FileDescriptorProto as canonical bytes, JSON names included; computed once.
const std::vector<std::uint8_t>& stored_descriptor();

// A folder message from the record, whose name moves into it.
Folder folder_from_data(models::FolderData data);

// The record of a decoded folder, whose name is moved out of `folder`.
models::FolderData folder_to_data(Folder& folder);

}  // namespace folder_v1
