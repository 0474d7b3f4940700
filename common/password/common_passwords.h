#pragma once

// Well-known common passwords (the head of zxcvbn's frequency list, MIT, see
// THIRD_PARTY_NOTICES.md), longest first in characters, then by descending code points: the
// order in which the scorer prefers a match. Generated into the build tree from Debian's
// python3-zxcvbn.

#include <cstddef>
#include <span>
#include <string_view>

namespace password_scorer {

inline constexpr std::size_t kCommonPasswordCount = 9839;

std::span<const std::string_view> common_passwords();

}  // namespace password_scorer
