/*
 * Tests an alias prefix from whole-string properties down to single bytes and returns the first
 * failure as an AliasPrefixError. The empty test must stay ahead of front() and back(), which need
 * at least one byte.
 */
#include "common/validation/alias_prefix.h"

namespace validation {

std::string AliasPrefixError::message() const {
  switch (kind) {
    case Case::TwoConsecutiveDots: return "TwoConsecutiveDots";
    case Case::InvalidCharacter: return "InvalidCharacter";
    case Case::DotAtTheBeginning: return "DotAtTheBeginning";
    case Case::DotAtTheEnd: return "DotAtTheEnd";
    case Case::PrefixTooLong: return "PrefixTooLong";
    case Case::PrefixEmpty: return "PrefixEmpty";
  }
  // Reached only when kind holds a number outside the enumerators, such as one cast from an
  // integer.
  return "Unknown";
}

std::expected<void, AliasPrefixError> validate_alias_prefix(std::string_view prefix) {
  using C = AliasPrefixError::Case;
  const auto fail = [](C kind) { return std::unexpected(AliasPrefixError{kind}); };
  if (prefix.empty()) return fail(C::PrefixEmpty);
  if (prefix.size() > ALIAS_PREFIX_MAX_LENGTH) return fail(C::PrefixTooLong);
  // Ahead of the edge tests, so "..a" reports TwoConsecutiveDots and not DotAtTheBeginning.
  if (prefix.find("..") != std::string_view::npos) return fail(C::TwoConsecutiveDots);
  if (prefix.front() == '.') return fail(C::DotAtTheBeginning);
  if (prefix.back() == '.') return fail(C::DotAtTheEnd);
  // The alphabet is ASCII, so any byte of a non-ASCII character is already outside it.
  for (const char c : prefix) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return fail(C::InvalidCharacter);
  }
  return {};
}

}  // namespace validation
