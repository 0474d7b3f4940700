/*
 * Decides whether a text is a URL under the generic syntax of RFC 3986 and records where its parts
 * lie. The parser cuts the fragment and the query off the end, then takes scheme, authority and
 * path from the front, checking each part with the character and address helpers. The first
 * violation yields no URL, so there is no partial result. Parts are kept as ranges into the stored
 * text, and nothing is decoded or normalised.
 */
#include "platform/foundation/url.h"

#include <vector>

namespace foundation {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Whether `text` is a sequence of characters accepted by `allowed` and pct-encoded triplets.
template <class Allowed>
bool matches(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two more characters must follow the "%": "%4F" passes, while "%4" ends too early.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// An empty segment is accepted, so paths such as "a//b" are valid.
bool isSegment(std::string_view s) { return matches(s, isPchar); }

// path-abempty, path-absolute, path-rootless or path-noscheme by `first` (which segment rules
// the first segment follows); every later segment is a plain segment.
bool isPath(std::string_view path, bool noColonInFirstSegment) {
  std::size_t start = 0;
  bool first = true;
  // "/a/b" is walked as "", "a" and "b"; an empty path is one empty segment and passes.
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // A colon in the first segment of a relative path would read as a scheme.
    if (first && noColonInFirstSegment && segment.find(':') != std::string_view::npos) return false;
    if (!isSegment(segment)) return false;
    first = false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool isDecOctet(std::string_view s) {
  // Three digits at most keep the sum far from overflow.
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  // A lone "0" is fine, but "01" is refused.
  if (s.size() > 1 && s[0] == '0') return false;
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value <= 255;
}

bool isIPv4(std::string_view s) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    // A trailing dot leaves an empty last piece, which fails here, so "1.2.3.4." is refused.
    if (!isDecOctet(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool isH16(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s) {
    if (!isHex(c)) return false;
  }
  return true;
}

// Counts the 16-bit pieces of colon-separated groups; the last may be an IPv4 address (two
// pieces) when `ipv4Last` allows. -1 when a group is malformed.
int pieces(std::string_view groups, bool ipv4Last) {
  // Empty is valid for a side of "::"; a whole address without "::" still needs eight pieces.
  if (groups.empty()) return 0;
  int count = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = groups.find(':', start);
    std::string_view group = groups.substr(start, colon == std::string_view::npos ? groups.npos : colon - start);
    if (colon == std::string_view::npos) {
      if (ipv4Last && isIPv4(group)) return count + 2;
      return isH16(group) ? count + 1 : -1;
    }
    if (!isH16(group)) return -1;
    ++count;
    start = colon + 1;
  }
}

bool isIPv6(std::string_view s) {
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) return pieces(s, true) == 8;
  // Starting one character after the gap also catches ":::", where the two matches overlap.
  if (s.find("::", gap + 1) != std::string_view::npos) return false;
  // Only the end of an address may be IPv4, so the left side never allows it.
  int left = pieces(s.substr(0, gap), false);
  int right = pieces(s.substr(gap + 2), true);
  // "::" stands for at least one group, so at most seven are written out: "::1" gives 0 + 1.
  return left >= 0 && right >= 0 && left + right <= 7;
}

bool isIPvFuture(std::string_view s) {
  // The shortest form is four characters, such as "v1.a".
  if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
  std::size_t dot = s.find('.', 1);
  if (dot == std::string_view::npos || dot == 1) return false;
  for (std::size_t i = 1; i < dot; ++i) {
    if (!isHex(s[i])) return false;
  }
  std::string_view rest = s.substr(dot + 1);
  if (rest.empty()) return false;
  for (char c : rest) {
    if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
  }
  return true;
}

}  // namespace

// Fills a URL's ranges from its text, or refuses it.
class URLParser {
 public:
  static std::optional<URL> parse(std::string_view text) {
    if (text.empty() || text.size() > URL::kMaxLength) return std::nullopt;
    URL url;
    // The accessors used below read from text_, so it must be set before any range is checked.
    url.text_ = std::string(text);
    using Range = URL::Range;
    auto range = [](std::size_t begin, std::size_t end) { return Range{begin, end - begin, true}; };

    std::size_t end = text.size();
    // The fragment goes first because a "?" after "#" belongs to it: "a#b?c" has the fragment
    // "b?c" and no query.
    if (std::size_t hash = text.find('#'); hash != std::string_view::npos) {
      url.fragment_ = range(hash + 1, end);
      end = hash;
    }
    if (std::size_t question = text.substr(0, end).find('?'); question != std::string_view::npos) {
      url.query_ = range(question + 1, end);
      end = question;
    }
    auto isQueryOrFragment = [](char c) { return isPchar(c) || c == '/' || c == '?'; };
    // Presence is kept apart from length, so "a?" has a query that is empty.
    if (url.query_.present && !matches(*url.query(), isQueryOrFragment)) return std::nullopt;
    if (url.fragment_.present && !matches(*url.fragment(), isQueryOrFragment)) return std::nullopt;

    // A scheme is the text before the first ":" when nothing of "/?#" comes before it.
    std::size_t pos = 0;
    std::size_t colon = text.substr(0, end).find(':');
    std::size_t slash = text.substr(0, end).find('/');
    // A colon after the first slash is part of the path, as in "a/b:c".
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
      std::string_view scheme = text.substr(0, colon);
      if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;  // a relative path with ":" first
      for (char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
      }
      url.scheme_ = range(0, colon);
      pos = colon + 1;
    }

    std::string_view rest = text.substr(pos, end - pos);
    if (rest.starts_with("//")) {
      std::size_t authorityBegin = pos + 2;
      std::size_t authorityEnd = text.substr(0, end).find('/', authorityBegin);
      if (authorityEnd == std::string_view::npos) authorityEnd = end;
      if (!parseAuthority(url, text, authorityBegin, authorityEnd)) return std::nullopt;
      url.path_ = range(authorityEnd, end);
      // path-abempty: empty or "/" segments.
      if (!isPath(url.path(), false)) return std::nullopt;
    } else {
      url.path_ = range(pos, end);
      std::string_view path = url.path();
      // path-absolute, path-rootless (after a scheme), path-noscheme (relative) or empty.
      if (!isPath(path, !url.scheme_.present && !path.starts_with('/'))) return std::nullopt;
    }
    return url;
  }

 private:
  static bool parseAuthority(URL& url, std::string_view text, std::size_t begin, std::size_t end) {
    std::string_view authority = text.substr(begin, end - begin);
    std::size_t hostBegin = begin;
    // The first "@" ends the user part; a second one falls into the host or port and is refused
    // there.
    if (std::size_t at = authority.find('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!matches(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) return false;
      url.user_ = {begin, at, true};
      hostBegin = begin + at + 1;
    }
    std::string_view hostAndPort = text.substr(hostBegin, end - hostBegin);
    std::size_t portColon;
    // Brackets are handled first because the colons inside an IPv6 address do not introduce a
    // port.
    if (hostAndPort.starts_with('[')) {
      std::size_t close = hostAndPort.find(']');
      if (close == std::string_view::npos) return false;
      std::string_view literal = hostAndPort.substr(1, close - 1);
      if (!isIPv6(literal) && !isIPvFuture(literal)) return false;
      // The range leaves out the brackets. For "[::1]:80" close is 4, the host has 3 characters
      // and the port begins 6 after hostBegin.
      url.host_ = {hostBegin + 1, close - 1, true};
      if (close + 1 < hostAndPort.size() && hostAndPort[close + 1] != ':') return false;
      portColon = close + 1 < hostAndPort.size() ? close + 1 : std::string_view::npos;
    } else {
      portColon = hostAndPort.find(':');
      std::string_view host = hostAndPort.substr(0, portColon);
      if (!matches(host, [](char c) { return isUnreserved(c) || isSubDelim(c); })) return false;
      url.host_ = {hostBegin, host.size(), true};
    }
    if (portColon != std::string_view::npos) {
      // Digits may be missing: "h:" has a port that is present but empty. A second colon is
      // refused here.
      std::string_view port = hostAndPort.substr(portColon + 1);
      for (char c : port) {
        if (!isDigit(c)) return false;
      }
      url.port_ = {hostBegin + portColon + 1, port.size(), true};
    }
    return true;
  }
};

std::optional<URL> URL::fromString(std::string_view text) { return URLParser::parse(text); }

}  // namespace foundation
