#pragma once

// Base32 of RFC 4648 section 6 (alphabet "A"-"Z", "2"-"7"), as one-time-code secrets use it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/base/secret_bytes.h"

namespace encoding {

enum class Base32Padding {
  // No "=" at all; any length, the bits left over after the last whole byte are dropped (so n
  // characters give floor(5n/8) bytes).
  Forbidden,
  // RFC 4648 padding: the characters, then exactly the "=" that fill the length to a multiple
  // of 8 (6, 4, 3 or 1 of them after 2, 4, 5 or 7 characters of the last group; none after a
  // whole group). The characters decode as in `Forbidden`.
  Required,
};

// Upper-case base32 of the bytes, with "=" padding when `pad` is set.
std::string base32_encode(std::span<const std::uint8_t> bytes, bool pad = true);

// Decodes upper-case base32; nothing on any character outside the alphabet or padding that
// breaks the rule. The result is kept in wiped memory, since base32 mostly carries secrets.
std::optional<base::SecretBytes> base32_decode(std::string_view text, Base32Padding padding);

}  // namespace encoding
