/*
 * Judges an address by scanning bytes, without building a parsed form. is_email_valid strips a
 * display name and angle brackets if the text ends in ">", then is_address splits the rest and
 * passes the halves to is_local_part and is_domain. The scanners share one convention: an index
 * moves past each accepted character, with non_ascii_at giving the width of a multi-byte one, and
 * the first byte that fits no rule ends the scan with a failure.
 */
#include "common/validation/email.h"

#include <arpa/inet.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace validation {
namespace {

constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxDomain = 254;
constexpr std::size_t kMaxLabel = 63;

// Length of the well-formed non-ASCII UTF-8 sequence at text[i], or 0.
std::size_t non_ascii_at(std::string_view text, std::size_t i) {
  // ASCII also gives 0, so callers test their own ASCII rules first and then read 0 as a
  // rejection.
  if (static_cast<unsigned char>(text[i]) < 0x80) return 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto end = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  // U8_NEXT moves end past the sequence and sets c negative if it is ill-formed. For a two-byte
  // character at i, end becomes i + 2 and the result is 2.
  U8_NEXT(s, end, static_cast<std::int32_t>(text.size()), c);
  return c < 0 ? 0 : static_cast<std::size_t>(end) - i;
}

bool is_alpha_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The dot is left out on purpose: is_dot_atom and display_name_end each handle it by their own
// rule.
bool is_atext(char c) {
  return is_alpha_digit(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// A quoted string starting at text[i] (the opening quote). Returns the index after the closing
// quote, or npos. `content` counts the characters inside.
std::size_t quoted_string_end(std::string_view text, std::size_t i, std::size_t& content) {
  content = 0;
  for (++i; i < text.size();) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      if (i + 1 >= text.size()) return std::string_view::npos;
      const char escaped = text[i + 1];
      // Bytes of 0x80 and above fail whether char is signed (negative, below 0x20) or unsigned
      // (above 0x7E). A tab may stand bare but not after a backslash.
      if (escaped < 0x20 || escaped > 0x7E) return std::string_view::npos;
      i += 2;
    } else if ((c >= 0x20 && c <= 0x7E) || c == '\t') {
      ++i;
    } else if (const std::size_t n = non_ascii_at(text, i); n > 0) {
      i += n;
    } else {
      return std::string_view::npos;
    }
    ++content;
  }
  return std::string_view::npos;
}

bool is_dot_atom(std::string_view text) {
  bool atom_empty = true;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '.') {
      // An empty atom before a dot means a leading dot or two in a row.
      if (atom_empty) return false;
      atom_empty = true;
      ++i;
    } else if (is_atext(text[i])) {
      atom_empty = false;
      ++i;
    } else if (const std::size_t n = non_ascii_at(text, i); n > 0) {
      atom_empty = false;
      i += n;
    } else {
      return false;
    }
  }
  // Still true after a trailing dot, so "user." is rejected here.
  return !atom_empty;
}

bool is_local_part(std::string_view local) {
  if (local.empty() || local.size() > kMaxLocalPart) return false;
  if (local.front() == '"') {
    std::size_t content = 0;
    // The closing quote must be the last byte: for "a"b the index returned is 3 but the size is 4,
    // so it fails.
    return quoted_string_end(local, 0, content) == local.size() && content > 0;
  }
  return is_dot_atom(local);
}

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (std::size_t i = 0; i < label.size();) {
    if (is_alpha_digit(label[i]) || label[i] == '-') {
      ++i;
    } else if (const std::size_t n = non_ascii_at(label, i); n > 0) {
      i += n;
    } else {
      return false;
    }
  }
  return true;
}

bool is_address_literal(std::string_view inside) {
  // inet_pton needs a terminated string, which a view into the middle of the address does not
  // give.
  const std::string text(inside);
  unsigned char buffer[16];
  // The tag is matched with exact case, and + 5 skips it. Without the tag the text has to be an
  // IPv4 address.
  if (inside.starts_with("IPv6:")) return inet_pton(AF_INET6, text.c_str() + 5, buffer) == 1;
  return inet_pton(AF_INET, text.c_str(), buffer) == 1;
}

bool is_domain(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomain) return false;
  if (domain.front() == '[') {
    return domain.size() >= 2 && domain.back() == ']' && is_address_literal(domain.substr(1, domain.size() - 2));
  }
  for (std::size_t start = 0;;) {
    const std::size_t dot = domain.find('.', start);
    if (!is_label(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    // After a trailing dot start equals the size, so the next label is empty and is_label rejects
    // it.
    start = dot + 1;
  }
}

bool is_address(std::string_view address) {
  // The last "@" is used so that a quoted local part may contain one. An unquoted second "@" stays
  // in the local part and fails there, as it is not atext.
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return false;
  return is_local_part(address.substr(0, at)) && is_domain(address.substr(at + 1));
}

// A display name (words, quoted strings, dots and blanks, possibly none) up to the "<" that
// opens the address. Returns the index of that "<", or npos.
std::size_t display_name_end(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') return i;
    if (c == '"') {
      // Required by the call but not used: a display name may hold empty quotes, a local part may
      // not.
      std::size_t content = 0;
      i = quoted_string_end(text, i, content);
      if (i == std::string_view::npos) return i;
    } else if (is_atext(c) || c == '.' || c == ' ' || c == '\t') {
      ++i;
    } else if (const std::size_t n = non_ascii_at(text, i); n > 0) {
      i += n;
    } else {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool is_email_valid(std::string_view email) {
  if (!email.empty() && email.back() == '>') {
    const std::size_t open = display_name_end(email);
    if (open == std::string_view::npos) return false;
    return is_address(email.substr(open + 1, email.size() - open - 2));
  }
  return is_address(email);
}

}  // namespace validation
