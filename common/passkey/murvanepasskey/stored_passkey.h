#pragma once

// The stored passkey: the opaque bytes in which a passkey is kept. An envelope (format
// version 1) around the MessagePack encoding of one MurvanePassKey.

#include <cstdint>
#include <expected>
#include <span>

#include "common/base/secret_bytes.h"
#include "common/passkey/error/passkey_error.h"
#include "common/passkey/murvanepasskey/records.h"

namespace passkey::murvanepasskey {

// The stored bytes of `passkey` (they hold its private key, hence the wiped container). Fails
// only with SerializationError "Error serializing ...: <diagnostic>".
std::expected<base::SecretBytes, PasskeyError> serialize_stored_passkey(const MurvanePassKey& passkey);

// The passkey held in `stored`, after the algorithm repair of keys stored without a usable
// algorithm. Fails with SerializationError naming the layer that could not be read, or
// "Unknown SerializedPassKey format_version <n>". Bytes after the envelope are not examined.
std::expected<MurvanePassKey, PasskeyError> deserialize_stored_passkey(std::span<const std::uint8_t> stored);

}  // namespace passkey::murvanepasskey
