#pragma once

// The prefix a user types for a new e-mail alias.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace validation {

inline constexpr std::size_t ALIAS_PREFIX_MAX_LENGTH = 39;  // bytes

struct AliasPrefixError {
  // Wire order.
  enum class Case : std::int32_t {
    TwoConsecutiveDots,
    InvalidCharacter,
    DotAtTheBeginning,
    DotAtTheEnd,
    PrefixTooLong,
    PrefixEmpty,
  };
  Case kind;
  // The case's name.
  std::string message() const;
  friend bool operator==(const AliasPrefixError&, const AliasPrefixError&) = default;
};

// The first failing test decides: empty, longer than ALIAS_PREFIX_MAX_LENGTH bytes, "..",
// leading ".", trailing ".", a character outside "a"-"z", "0"-"9", ".", "_", "-".
std::expected<void, AliasPrefixError> validate_alias_prefix(std::string_view prefix);

}  // namespace validation
