#pragma once

// Raw DEFLATE (RFC 1951, no zlib or gzip framing) with fixed settings: level 6, a 32 KiB window,
// memory level 8, the default strategy. The same input always gives the same bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "common/base/secret_bytes.h"

namespace compression {

// The finished stream, in wiped memory (what is compressed here is a vault). On failure, zlib's
// message, or a text of ours where zlib has none ("out of memory").
std::expected<base::SecretBytes, std::string> deflate_raw(std::span<const std::uint8_t> input);

}  // namespace compression
