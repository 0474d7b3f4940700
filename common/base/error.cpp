/*
 * Builds the texts that error messages are made of. Quoting walks the input one code point at a
 * time: each is decoded, then either written as an escape or encoded back to UTF-8, so malformed
 * bytes come out as U+FFFD and the result is well-formed. Case messages put such a quoted text in
 * parentheses after the case name, while the internal errors take their words unquoted. Nothing is
 * kept between calls.
 */
#include "common/base/error.h"

#include <cstdio>

namespace base {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i, or U+FFFD for a
// malformed sequence (advancing by one byte).
char32_t next_code_point(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  // Smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
  // below 0x80, and is refused.
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Checked before the loop, so that a sequence cut off by the end of the text is not read past
  // it.
  if (i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      // Skips the lead byte only, so the byte that broke the sequence is decoded afresh: E2 41
      // gives U+FFFD and then "A".
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

// Does not check cp; next_code_point has already ruled out surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // No increment here: next_code_point moves i on by at least one byte, which also ends the loop.
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = next_code_point(text, i);
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          append_utf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string case_message(std::string_view case_name, std::optional<std::string_view> text) {
  std::string out(case_name);
  // A text that is present but empty still counts, giving Case("") and not the bare name.
  if (text) {
    out += '(';
    out += debug_quote(*text);
    out += ')';
  }
  return out;
}

InternalError argument_error(std::string_view argument, std::string_view reason) {
  return {"argument " + std::string(argument) + ": " + std::string(reason)};
}

InternalError panic_error(std::string_view message) {
  if (message.empty()) return {"Unknown panic!"};
  return {std::string(message)};
}

}  // namespace base
