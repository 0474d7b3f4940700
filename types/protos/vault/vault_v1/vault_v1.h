#pragma once

// The vault messages (file vault_v1.proto, package murvane_kelto_vault_v1), the builder from the
// vault record and the file-level helpers. Decode with protos::parse<vault_v1::Vault>.

#include <cstdint>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "types/models/vault.h"
#include "types/protos/vault/vault_v1/vault_v1.pb.h"

namespace vault_v1 {

using murvane_kelto_vault_v1::Vault;
using murvane_kelto_vault_v1::VaultColor;
using murvane_kelto_vault_v1::VaultDisplayPreferences;
using murvane_kelto_vault_v1::VaultIcon;

// The shared descriptor of vault_v1.proto, built on first use.
const google::protobuf::FileDescriptor* file_descriptor();

// The file's FileDescriptorProto as canonical bytes, JSON names included; computed once.
const std::vector<std::uint8_t>& stored_descriptor();

// A vault message from the record, whose texts move into it. `display` is always present, its
// icon and color the positions of the record's cases (equal to the schema numbers).
Vault vault_from_data(models::VaultData data);

// The record of a decoded vault, whose texts are moved out of `vault`. Absent display
// preferences, and an icon or colour number outside the listed cases, read as unspecified.
models::VaultData vault_to_data(Vault& vault);

}  // namespace vault_v1
