#pragma once

// Small Unicode text tests (ICU properties over UTF-8) that the URL-handling modules share.

#include <string>
#include <string_view>

namespace url {

bool is_valid_utf8(std::string_view text);

// White space is the Unicode White_Space property. Ill-formed bytes are never white space.
std::string_view trim_unicode_whitespace(std::string_view text);
bool contains_unicode_whitespace(std::string_view text);
std::string remove_unicode_whitespace(std::string_view text);

// Whether any code point is alphabetic (Alphabetic property) or numeric (Nd, Nl, No).
bool contains_alphanumeric(std::string_view text);
// Whether every code point is alphabetic, numeric or one of `extra` (ASCII characters).
bool all_alphanumeric_or(std::string_view text, std::string_view extra);

}  // namespace url
