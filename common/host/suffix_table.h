#pragma once

// The compiled Public Suffix List (generated at build time; see gen_public_suffix_table.cpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host::internal {

inline constexpr std::uint8_t kRuleNormal = 1;     // "name" is a rule
inline constexpr std::uint8_t kRuleWildcard = 2;   // "*.name" is a rule
inline constexpr std::uint8_t kRuleException = 4;  // "!name" is a rule
inline constexpr std::uint8_t kRuleParent = 8;     // some longer rule ends with ".name"

// Rule i is kSuffixNames[kSuffixOffsets[i] .. kSuffixOffsets[i + 1]) with kSuffixFlags[i];
// names are sorted in byte order.
extern const char kSuffixNames[];
extern const std::uint32_t kSuffixOffsets[];
extern const std::uint8_t kSuffixFlags[];
extern const std::size_t kSuffixRuleCount;

inline std::string_view suffix_name(std::size_t i) {
  return std::string_view(kSuffixNames + kSuffixOffsets[i], kSuffixOffsets[i + 1] - kSuffixOffsets[i]);
}

}  // namespace host::internal
