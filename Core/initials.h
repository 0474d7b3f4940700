#pragma once

#include <string>
#include <string_view>

namespace Core {

// The two-letter badge of a name: the first user-perceived character (grapheme cluster) of
// the first two words, or the first two of a single word, upper-cased with the full,
// locale-independent mapping. Words are split at single spaces after trimming white space
// and line breaks, so "  ada   lovelace " gives "AD". Nothing is normalised: a decomposed
// "é" stays decomposed. UTF-8 in and out.
std::string initials(std::string_view text);

}  // namespace Core
