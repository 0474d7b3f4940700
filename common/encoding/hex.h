#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encoding {

// Lower-case hex of the bytes.
std::string hex_encode(std::span<const std::uint8_t> bytes);

// Decodes hex digits of either case; nothing for an odd length or any other character.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace encoding
