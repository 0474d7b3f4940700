#pragma once

// Key parts in the SSH wire encoding: public-key blobs and the fields of a private section.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/base/secret_bytes.h"
#include "common/ssh/codec_error.h"
#include "common/ssh/internal/wire.h"
#include "common/ssh/ssh_key.h"

namespace ssh::format {

// The kind an algorithm name stands for; "unknown algorithm", or "unsupported algorithm: <name>"
// for the certificate forms of our kinds.
CodecResult<KeyKind> kind_of(std::string_view name);

// Curve facts: its name inside keys ("nistp256"), the bytes of a coordinate, OpenSSL's NID.
std::string_view curve_name(Curve curve);
std::size_t coordinate_size(Curve curve);
int curve_nid(Curve curve);

// A private section: two check integers, the key's fields, the comment, padding 1, 2, 3, ... to
// `block_size`. Built in wiped memory reserved to its size.
base::SecretBytes private_section(const PrivateKey& key, std::uint32_t check, std::size_t block_size);

// Reads a decrypted (or never encrypted) private section and checks it against the file's
// public key. The first failure wins, in this order: check integers, fields, padding, public key.
CodecResult<PrivateKey> read_private_section(std::span<const std::uint8_t> section, const PublicKey& file_key);

}  // namespace ssh::format
