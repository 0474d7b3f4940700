/*
 * Scans the scheme, host and port at the front of the text without allocating, then compares the
 * end of the host with the domain. A form it does not recognize returns false early, which leaves
 * the text to the full parser.
 */
#include "common/url_matching/host_shortcut.h"

namespace url_matching {
namespace {

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

bool host_plainly_outside(std::string_view text, std::string_view domain) {
  std::string_view rest;
  if (text.starts_with("https://")) {
    rest = text.substr(8);
  } else if (text.starts_with("http://")) {
    rest = text.substr(7);
  } else {
    return false;
  }
  std::size_t end = 0;
  while (end < rest.size() && host_char(rest[end])) ++end;
  const std::string_view host = rest.substr(0, end);
  if (host.empty() || host.back() == '.') return false;
  if (end < rest.size()) {
    std::size_t next = end;
    if (rest[next] == ':') {
      ++next;
      const std::size_t digits = next;
      while (next < rest.size() && digit(rest[next])) ++next;
      if (next == digits) return false;
    }
    if (next < rest.size() && rest[next] != '/' && rest[next] != '?' && rest[next] != '#') return false;
  }
  const std::size_t dot = host.rfind('.');
  if (digit(host[dot == std::string_view::npos ? 0 : dot + 1])) return false;
  if (host.size() < domain.size()) return true;
  const std::string_view tail = host.substr(host.size() - domain.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lower(tail[i]) != domain[i]) return true;
  }
  // No dot is required before the tail, so "notexample.com" against "example.com" also ends here.
  return false;
}

}  // namespace url_matching
