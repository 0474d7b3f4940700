/*
 * Checks and strips UTF-8 text by Unicode property: validity, white space, alphanumerics. The
 * public functions rely on each_code_point, which passes code points with their byte ranges to a
 * callback and stops at the first false, so a true result means that none was rejected. Ill-formed
 * bytes arrive as -1, which is neither white space nor alphanumeric; trimming and removal
 * therefore keep them.
 */
#include "common/url/unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace url {
namespace {

// Calls `f(code_point, begin, end)` for each code point; ill-formed bytes come as -1.
template <class F>
bool each_code_point(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t begin = i;
    UChar32 c;
    if (s[i] < 0x80) {
      c = s[i++];
    } else {
      U8_NEXT(s, i, length, c);
    }
    if (!f(c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i))) return false;
  }
  return true;
}

bool is_white_space(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(c);
}

bool is_alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  // Pure ASCII is settled without decoding; the first high byte hands the whole text to the
  // decoder.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return each_code_point(text, [](UChar32 cp, std::size_t, std::size_t) { return cp >= 0; });
    }
  }
  return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Most texts start and end with a visible ASCII character.
  const auto visible_ascii = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
  if (text.empty() || (visible_ascii(text.front()) && visible_ascii(text.back()))) return text;
  // `first` stays at text.size() until a code point other than white space is seen, and `last`
  // moves to the end of each such one, so inner white space survives.
  std::size_t first = text.size(), last = 0;
  each_code_point(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (!is_white_space(c)) {
      if (first == text.size()) first = begin;
      last = end;
    }
    return true;
  });
  return first == text.size() ? std::string_view() : text.substr(first, last - first);
}

bool contains_unicode_whitespace(std::string_view text) {
  bool non_ascii = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    non_ascii = non_ascii || c >= 0x80;
  }
  // The loop has already ruled out ASCII white space, so only text with high bytes is decoded. The
  // callback stops at a match, hence the negation.
  return non_ascii && !each_code_point(text, [](UChar32 c, std::size_t, std::size_t) { return !is_white_space(c); });
}

std::string remove_unicode_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_code_point(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (!is_white_space(c)) out.append(text.substr(begin, end - begin));
    return true;
  });
  return out;
}

bool contains_alphanumeric(std::string_view text) {
  // Empty text gives false here, whereas all_alphanumeric_or accepts it.
  return !each_code_point(text, [](UChar32 c, std::size_t, std::size_t) { return !is_alphanumeric(c); });
}

bool all_alphanumeric_or(std::string_view text, std::string_view extra) {
  return each_code_point(text, [&](UChar32 c, std::size_t, std::size_t) {
    // `extra` is searched byte by byte, so it can only admit ASCII characters.
    return is_alphanumeric(c) || (c >= 0 && c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos);
  });
}

}  // namespace url
