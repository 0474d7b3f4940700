#pragma once

// E-mail address syntax in the manner of RFC 5322 (with UTF-8 as RFC 6532 allows), within the
// length limits of RFC 5321.

#include <string_view>

namespace validation {

// Whether `email` is an address, or a display name followed by an address in angle brackets.
// Nothing is trimmed or case-folded first. The address splits at its last "@" into a local
// part of 1 to 64 bytes (dot-atom or quoted string) and a domain of 1 to 254 bytes (labels of
// 1 to 63 bytes of letters, digits and inner hyphens, or an IPv4 / "IPv6:" literal in square
// brackets). Anything else, ill-formed UTF-8 included, is false.
bool is_email_valid(std::string_view email);

}  // namespace validation
