/*
 * Sorts a link destination into safe, with its scheme, or unsafe, with a reason. The checks run in
 * a fixed order and the first that fails decides the reason: plain tests on the trimmed text, then
 * the scheme, then the URL parser and its user info. Both results carry the trimmed text as
 * written, not the parser's form.
 */
#include "common/markdown/document.h"

#include <algorithm>

#include "common/url/unicode.h"
#include "common/url/url.h"

namespace markdown {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// U+0000 to U+001F and U+007F to U+009F (the latter are C2 80 to C2 9F in UTF-8).
bool has_control_character(std::string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < t.size()) {
      const auto next = static_cast<unsigned char>(t[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool has_encoded_colon(std::string_view part) {
  for (std::size_t i = 0; i + 2 < part.size(); ++i) {
    if (part[i] == '%' && part[i + 1] == '3' && lower(part[i + 2]) == 'a') return true;
  }
  return false;
}

MarkdownUnsafeLink unsafe(std::string_view t, MarkdownUnsafeLinkReason reason) { return {std::string(t), reason}; }

}  // namespace

MarkdownLinkClass classify_link(std::string_view destination) {
  using Reason = MarkdownUnsafeLinkReason;
  const std::string_view t = url::trim_unicode_whitespace(destination);
  if (t.empty()) return unsafe("", Reason::empty);
  if (has_control_character(t)) return unsafe(t, Reason::controlCharacter);

  const std::size_t colon = t.find(':');
  // Without a colon, substr takes the whole text, so "mailto%3Aa@b" is malformed and not relative.
  // With one, only the part before it is searched, and a "%3A" in a query does no harm.
  if (has_encoded_colon(t.substr(0, colon))) return unsafe(t, Reason::malformed);
  // "#a:b" is a fragment despite its colon, so it must be caught before "#a" is taken for a
  // scheme.
  if (colon == std::string_view::npos || colon == 0 || t.front() == '#') return unsafe(t, Reason::relativeOrFragment);

  const std::string_view scheme_text = t.substr(0, colon);
  MarkdownLinkScheme scheme;
  if (equals_ascii_case_insensitive(scheme_text, "http")) {
    scheme = MarkdownLinkScheme::http;
  } else if (equals_ascii_case_insensitive(scheme_text, "https")) {
    scheme = MarkdownLinkScheme::https;
  } else if (equals_ascii_case_insensitive(scheme_text, "mailto")) {
    scheme = MarkdownLinkScheme::mailto;
  } else {
    return unsafe(t, Reason::unsupportedScheme);
  }

  const auto parsed = url::Url::parse(t);
  if (!parsed) return unsafe(t, Reason::malformed);
  if (!parsed->username().empty() || !parsed->password().empty()) return unsafe(t, Reason::userInfo);
  if (scheme == MarkdownLinkScheme::mailto) {
    // A user name and secret written before the address: "mailto:user:secret@host".
    const std::string_view path = parsed->pathname();
    // A mailto URL has no authority, so the parser reports no user name and the path must be
    // searched. "user:secret@host" has its "@" at 11 and a colon before it; "a@b" has none and
    // passes.
    const std::size_t at = path.find('@');
    if (at != std::string_view::npos && at > 0 && path.substr(0, at).find(':') != std::string_view::npos) {
      return unsafe(t, Reason::userInfo);
    }
  }
  return MarkdownSafeLink{std::string(t), scheme};
}

}  // namespace markdown
