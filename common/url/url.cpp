// The basic URL parser of the WHATWG URL Standard, its serializer and the setters.

#include "common/url/url.h"

#include <charconv>
#include <limits>

#include "common/url/internal.h"

namespace url {

using internal::ascii_lower;
using internal::is_ascii_alpha;
using internal::is_ascii_digit;

namespace {

// Stands for "no query" or "no fragment" in the offsets query_begin_ and fragment_begin_. A URL
// that ends in a bare "?" has a real offset there, so an empty query stays distinct from a missing
// one.
constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

// The default port of a special scheme (0 for "file", which has none); -1 for other schemes.
int special_default_port(std::string_view scheme) {
  // Callers read three ranges out of the result: negative means not special, zero means "file",
  // positive means special with a port to drop when it is written out. The comparison is
  // case-sensitive, so the scheme must already be lower-case. Switching on the length first leaves
  // at most two string comparisons.
  switch (scheme.size()) {
    case 2: return scheme == "ws" ? 80 : -1;
    case 3: return scheme == "ftp" ? 21 : scheme == "wss" ? 443 : -1;
    case 4: return scheme == "http" ? 80 : scheme == "file" ? 0 : -1;
    case 5: return scheme == "https" ? 443 : -1;
    default: return -1;
  }
}

// States of UrlAccess::parse. A state looks at the byte at p, or at kEof once past the end, and
// either consumes it or steps p back so that the next state sees the same position again. Several
// states scan a whole run themselves and then place p at its end.
enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
  Hostname, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

// RelativeWithoutBase is kept apart from Failure so that the parse functions can report it as its
// own ParseError. The setters treat every value but Ok as a refusal.
enum class Outcome { Ok, Failure, RelativeWithoutBase };

}  // namespace

// A URL taken apart, as the parser builds it. A non-opaque path is kept serialized: each
// segment preceded by "/", so the empty list is "" and the list of one empty segment is "/".
struct Record {
  std::string scheme;
  std::string username, password;
  std::string host;
  HostKind host_kind = HostKind::None;
  std::optional<std::uint16_t> port;
  std::string path;
  // An opaque path is one plain string with no segments, as in "mailto:a". It has no leading "/"
  // that the parser added, and dot segments in it are not resolved.
  bool opaque_path = false;
  std::string query;
  // Needed beside the string because an empty query still writes its "?". The same holds for
  // has_fragment and "#".
  bool has_query = false;
  std::string fragment;
  bool has_fragment = false;
  bool special = false;
  // Holds the result of special_default_port, so 0 means "file" and -1 means not special. Both
  // this and special are derived from scheme; change the scheme through set_scheme or they go
  // stale.
  int default_port = -1;

  void set_scheme(std::string_view s) {
    scheme.assign(s);
    default_port = special_default_port(scheme);
    special = default_port >= 0;
  }
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  bool is_file() const { return default_port == 0; }
};

// Bridges the two forms of a URL. Url holds one serialized string plus offsets into it, which is
// cheap to read but awkward to edit; Record holds separate strings. A setter goes through
// to_record, parse with a start state, then from_record. A fresh parse fills an empty Record and
// needs from_record alone, or skips Record entirely through parse_simple.
struct UrlAccess {
  static void to_record(const Url& u, Record& r) {
    r.set_scheme(u.scheme());
    r.username.assign(u.username());
    r.password.assign(u.password());
    r.host.assign(u.hostname());
    r.host_kind = u.host_kind_;
    r.port = u.port_;
    r.path.assign(u.pathname());
    r.opaque_path = u.opaque_path_;
    // The presence flag is worked out first, because the next line dereferences the optional,
    // which is empty when the offset is kAbsent.
    r.has_query = u.query_begin_ != kAbsent;
    r.query.assign(r.has_query ? *u.query() : std::string_view());
    r.has_fragment = u.fragment_begin_ != kAbsent;
    r.fragment.assign(r.has_fragment ? *u.fragment() : std::string_view());
  }

  // Rebuilds href_ and every offset from scratch in one left-to-right pass, recording each
  // position as the text before it is complete. Views taken from the Url earlier are invalid
  // afterwards, so the Record must hold copies and not views.
  static void from_record(const Record& r, Url& u) {
    std::string& href = u.href_;
    href.clear();
    // The extra 16 covers the punctuation and port: "://", ":" before the password, "@", ":" with
    // five digits, "?" and "#" make 13 characters at most.
    href.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() + r.path.size() +
                 r.query.size() + r.fragment.size() + 16);
    auto pos = [&href] { return static_cast<std::uint32_t>(href.size()); };
    href += r.scheme;
    // Points at the ":" and not past it, so the scheme is the text from 0 up to this offset.
    u.scheme_end_ = pos();
    href += ':';
    if (r.host_kind != HostKind::None) {
      href += "//";
      u.username_begin_ = pos();
      href += r.username;
      u.username_end_ = pos();
      if (!r.password.empty()) {
        href += ':';
        u.password_begin_ = pos();
        href += r.password;
      } else {
        u.password_begin_ = pos();
      }
      u.password_end_ = pos();
      if (r.includes_credentials()) href += '@';
      u.host_begin_ = pos();
      href += r.host;
      u.host_end_ = pos();
      if (r.port) {
        href += ':';
        // A 16-bit port has at most five digits, so the conversion cannot run out of room and ec
        // needs no check.
        char digits[8];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *r.port);
        href.append(digits, end);
      }
    } else {
      // Without an authority the credential and host ranges are all empty at the same spot, just
      // after the scheme's ":". Slicing them gives empty text, with no special case needed.
      u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = pos();
      u.host_begin_ = u.host_end_ = pos();
      // Keeps "//" at the start of a host-less path from reading as an authority.
      if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') href += "/.";
    }
    // Taken after a possible "/." so that the marker stays outside the path range. For the path
    // "//x" of scheme foo the text is "foo:/.//x", yet the range covers "//x", and repeated round
    // trips do not pile up markers.
    u.path_begin_ = pos();
    href += r.path;
    u.path_end_ = pos();
    u.query_begin_ = kAbsent;
    if (r.has_query) {
      // The offset is that of the "?" itself; query() skips it and search() includes it. The
      // fragment offset treats "#" the same way.
      u.query_begin_ = pos();
      href += '?';
      href += r.query;
    }
    u.fragment_begin_ = kAbsent;
    if (r.has_fragment) {
      u.fragment_begin_ = pos();
      href += '#';
      href += r.fragment;
    }
    u.port_ = r.port;
    u.host_kind_ = r.host_kind;
    u.special_ = r.special;
    u.opaque_path_ = r.opaque_path;
  }

  static Outcome parse(std::string_view input, const Url* base, Record& url, std::optional<State> state_override);
  static bool parse_simple(std::string_view input, Url& u);
};

namespace {

// Accepts both spellings, "C:" and "C|". The Path state turns the second into the first when it
// stores the segment, and stored paths are therefore tested with the normalized variant.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':'; }

// The letter pair counts only as a whole segment: "C:", "C|/x" and "c:?q" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Lower-cases a but not b, so b must be given in lower case. The callers pass literals such as
// "%2e".
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != b[i]) return false;
  }
  return true;
}

// Segments are tested after encoding, and an escaped dot counts as a dot: "%2E" behaves like ".".
// The double-dot test covers the mixed spellings as well.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") || equals_ignore_case(s, "%2e%2e");
}

// The first segment of a serialized path, or nothing for the empty list.
std::optional<std::string_view> first_segment(std::string_view path) {
  // An empty path has no segments, while "/" has one empty segment and gives "". For "/C:/a" the
  // result is "C:": the leading "/" goes, then the text up to the next one is taken.
  if (path.empty()) return std::nullopt;
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

// Copies the whole authority of the base, credentials and port included, for references that stay
// on the same host.
void to_record_authority(const Url& base, Record& url) {
  url.username.assign(base.username());
  url.password.assign(base.password());
  url.host.assign(base.hostname());
  url.host_kind = base.host_kind();
  url.port = base.port_number();
}

// Removes the last segment together with its "/": "/a/b" becomes "/a", "/a" becomes "", and ""
// stays as it is. In a file URL a path that is just a drive, "/C:", is left whole, so ".." cannot
// climb above the drive.
void shorten_path(Record& url) {
  std::string& path = url.path;
  if (url.is_file() && path.size() == 3 && path[0] == '/' && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
    return;
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.resize(slash);
}

}  // namespace

// Runs the state machine over input, which must already have passed through preprocess. Without
// state_override it fills an empty record from the scheme onwards. With it, it starts at that
// state on an existing record, and most states then stop once their own part is done. Base may be
// null: the states that dereference it unchecked are entered only after a null check.
Outcome UrlAccess::parse(std::string_view input, const Url* base, Record& url, std::optional<State> state_override) {
  State state = state_override.value_or(State::SchemeStart);
  std::string buffer;
  // The host is parsed aside and taken only on success, so a failed setter leaves it alone.
  auto take_host = [&url](std::string_view text) {
    // Swapping hands the record's old string back to the thread-local one, so later calls can
    // reuse its capacity. The kind is set together with the host, as the two must agree.
    thread_local std::string parsed;
    HostKind kind = HostKind::None;
    if (!internal::parse_host_into(text, url.special, parsed, kind)) return false;
    url.host.swap(parsed);
    url.host_kind = kind;
    return true;
  };
  // Signed, because stepping back from the first byte or restarting the scan sets p to -1 before
  // the loop increments it.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
  constexpr int kEof = -1;
  auto remaining = [&](std::ptrdiff_t p) { return p + 1 <= n ? input.substr(static_cast<std::size_t>(p + 1)) : std::string_view(); };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
    switch (state) {
      case State::SchemeStart:
        if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::Scheme;
        } else if (!state_override) {
          state = State::NoScheme;
          --p;
        } else {
          return Outcome::Failure;
        }
        break;

      case State::Scheme:
        if (c != kEof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' ||
                          c == '-' || c == '.')) {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          if (state_override) {
            const bool buffer_special = special_default_port(buffer) >= 0;
            if (url.special != buffer_special) return Outcome::Ok;
            if ((url.includes_credentials() || url.port) && buffer == "file") return Outcome::Ok;
            if (url.is_file() && url.host_kind == HostKind::Empty) return Outcome::Ok;
          }
          url.set_scheme(buffer);
          if (state_override) {
            if (url.port && *url.port == url.default_port) url.port.reset();
            return Outcome::Ok;
          }
          buffer.clear();
          // The order of these tests matters: "file" is special too, so it has to be picked out
          // before the general special cases.
          if (url.is_file()) {
            state = State::File;
          } else if (url.special && base != nullptr && base->scheme() == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining(p).starts_with('/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.path.clear();
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else if (!state_override) {
          // No ":" ended the would-be scheme, as in "a/b", so the collected text is dropped and
          // the input is read again from its start as a relative reference.
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        } else {
          return Outcome::Failure;
        }
        break;

      case State::NoScheme:
        if (base == nullptr) return Outcome::RelativeWithoutBase;
        // An opaque path has no segments to resolve against, so a fragment is the one thing that
        // can be added: "#x" works with the base "mailto:a", while "x" and the empty reference
        // fail.
        if (base->has_opaque_path() && c != '#') return Outcome::Failure;
        if (base->has_opaque_path() && c == '#') {
          url.set_scheme(base->scheme());
          url.path.assign(base->pathname());
          url.opaque_path = true;
          url.has_query = base->query().has_value();
          url.query.assign(base->query().value_or(""));
          url.fragment.clear();
          url.has_fragment = true;
          state = State::Fragment;
        } else if (base->scheme() != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining(p).starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // base is not null here: NoScheme returns early without one, and
        // SpecialRelativeOrAuthority is chosen only when there is one.
        url.set_scheme(base->scheme());
        if (c == '/' || (url.special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // Everything except the fragment is taken from the base first, then cut back according
          // to the first character. An empty reference changes nothing more and yields the base
          // without its fragment.
          to_record_authority(*base, url);
          url.path.assign(base->pathname());
          url.has_query = base->query().has_value();
          url.query.assign(base->query().value_or(""));
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::Query;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            // Drops the last segment of the base so that the new one takes its place: "/a/b" with
            // the reference "c" becomes "/a" and then "/a/c".
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          to_record_authority(*base, url);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining(p).starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority: {
        // The authority runs to the first delimiter; the userinfo, if any, to its last "@".
        std::ptrdiff_t end = p;
        std::ptrdiff_t at = -1;
        while (end < n) {
          const char d = input[static_cast<std::size_t>(end)];
          if (d == '/' || d == '?' || d == '#' || (url.special && d == '\\')) break;
          if (d == '@') at = end;
          ++end;
        }
        if (at < 0) {
          // Without "@" there is no userinfo, and Host scans the same text again from its first
          // character.
          state = State::Host;
          --p;
          break;
        }
        bool password_token_seen = false;
        for (std::ptrdiff_t i = p; i < at; ++i) {
          const char b = input[static_cast<std::size_t>(i)];
          if (b == ':' && !password_token_seen) {
            password_token_seen = true;
            continue;
          }
          std::string& target = password_token_seen ? url.password : url.username;
          if (internal::kUserinfoSet[static_cast<unsigned char>(b)]) {  // an inner "@" becomes %40
            internal::append_percent_encoded(target, static_cast<unsigned char>(b));
          } else {
            target += b;
          }
        }
        if (at + 1 == end) return Outcome::Failure;  // credentials without a host
        state = State::Host;
        // p stays on the "@", and the loop's increment moves it to the first character of the
        // host.
        p = at;
        break;
      }

      case State::Host:
      case State::Hostname: {
        // A file URL has no port, so its host is read by FileHost, where ":" is not a delimiter
        // and "localhost" becomes the empty host.
        if (state_override && url.is_file()) {
          --p;
          state = State::FileHost;
          break;
        }
        std::ptrdiff_t end = p;
        // Colons between brackets belong to an IPv6 address: in "[::1]:80" the port starts at the
        // ":" after the "]".
        bool inside_brackets = false;
        while (end < n) {
          const char d = input[static_cast<std::size_t>(end)];
          if (d == '[') {
            inside_brackets = true;
          } else if (d == ']') {
            inside_brackets = false;
          } else if ((d == ':' && !inside_brackets) || d == '/' || d == '?' || d == '#' || (url.special && d == '\\')) {
            break;
          }
          ++end;
        }
        const std::string_view text = input.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        if (end < n && input[static_cast<std::size_t>(end)] == ':') {
          if (text.empty()) return Outcome::Failure;
          // With Hostname as the start state a port is refused before the host is touched, so the
          // old host stays. With Host as the start state parsing carries on into Port.
          if (state_override == State::Hostname) return Outcome::Failure;
          if (!take_host(text)) return Outcome::Failure;
          state = State::Port;
          p = end;
          break;
        }
        if (url.special && text.empty()) return Outcome::Failure;
        // Credentials or a port need a host to belong to, so a setter cannot empty the host while
        // the URL has either.
        if (state_override && text.empty() && (url.includes_credentials() || url.port)) return Outcome::Failure;
        if (text.empty()) {
          url.host.clear();
          url.host_kind = HostKind::Empty;
        } else if (!take_host(text)) {
          return Outcome::Failure;
        }
        state = State::PathStart;
        // Leaves the delimiter for PathStart to read. A setter returns here instead, so whatever
        // follows the host, as in "h/x", is ignored.
        p = end - 1;
        if (state_override) return Outcome::Ok;
        break;
      }

      case State::Port:
        if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special && c == '\\') || state_override) {
          if (!buffer.empty()) {
            std::size_t digits = 0;
            while (digits + 1 < buffer.size() && buffer[digits] == '0') ++digits;
            // Leading zeros are gone but the last digit always stays, so "00080" gives "80" and
            // "000" gives "0".
            const std::string_view value = std::string_view(buffer).substr(digits);
            // Checked before the arithmetic: five digits cannot overflow unsigned, and the test
            // for 65535 then catches values such as 65536.
            if (value.size() > 5) return Outcome::Failure;
            unsigned port = 0;
            for (char d : value) port = port * 10 + static_cast<unsigned>(d - '0');
            if (port > 65535) return Outcome::Failure;
            if (static_cast<int>(port) == url.default_port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
            if (state_override) return Outcome::Ok;
          }
          if (state_override) return Outcome::Failure;
          state = State::PathStart;
          --p;
        } else {
          return Outcome::Failure;
        }
        break;

      case State::File:
        url.set_scheme("file");
        url.host.clear();
        url.host_kind = HostKind::Empty;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme() == "file") {
          url.host.assign(base->hostname());
          url.host_kind = base->host_kind();
          url.path.assign(base->pathname());
          url.has_query = base->query().has_value();
          url.query.assign(base->query().value_or(""));
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::Query;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            // A reference that starts with a drive letter replaces the whole path of the base. Any
            // other one replaces just the last segment.
            if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme() == "file") {
            url.host.assign(base->hostname());
            url.host_kind = base->host_kind();
            const auto first = first_segment(base->pathname());
            if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(p))) && first &&
                is_normalized_windows_drive_letter(*first)) {
              url.path += '/';
              url.path += *first;
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          // Steps back before branching, because the next state needs to see the delimiter. For a
          // setter it makes no difference, as it returns.
          --p;
          if (!state_override && is_windows_drive_letter(buffer)) {
            // The buffer is kept: it becomes the path's first segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host.clear();
            url.host_kind = HostKind::Empty;
            if (state_override) return Outcome::Ok;
            state = State::PathStart;
          } else {
            if (!take_host(buffer)) return Outcome::Failure;
            if (url.host == "localhost") {
              url.host.clear();
              url.host_kind = HostKind::Empty;
            }
            if (state_override) return Outcome::Ok;
            // Path collects its segment in the same buffer, so the host text has to be cleared or
            // it would turn up as a segment.
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (url.special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!state_override && c == '?') {
          url.query.clear();
          url.has_query = true;
          state = State::Query;
        } else if (!state_override && c == '#') {
          url.fragment.clear();
          url.has_fragment = true;
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        } else if (state_override && url.host_kind == HostKind::None) {
          // Setting an empty path on a URL without a host stores "/", since "foo:" with nothing
          // after it would be read back as a URL with an opaque path.
          url.path += '/';
        }
        break;

      case State::Path:
        // With a start state given, "?" and "#" do not end the path but are encoded into the
        // segment, so set_pathname cannot reach the query or fragment.
        if (c == kEof || c == '/' || (url.special && c == '\\') || (!state_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (url.special && c == '\\');
          // The "/" is added only when the dots end the path: "/a/b/.." becomes "/a" and then
          // "/a/", while in "/a/b/../c" the segment "c" brings its own. A single dot works the
          // same way, and followed by a slash it adds nothing.
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path += '/';
          } else if (is_single_dot(buffer) && !slash) {
            url.path += '/';
          } else if (!is_single_dot(buffer)) {
            // Applies to the first segment of a file path alone: "C|" is stored as "C:". Later
            // segments keep their "|" form, as they are not drives.
            if (url.is_file() && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::Query;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::Fragment;
          }
        } else {
          // Copy the run up to the next delimiter in one go.
          std::ptrdiff_t end = p;
          while (end < n) {
            const char d = input[static_cast<std::size_t>(end)];
            if (d == '/' || (!state_override && (d == '?' || d == '#')) || (url.special && d == '\\')) break;
            ++end;
          }
          internal::append_encoded(buffer, input.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                   internal::kPathSet);
          // Stops one short, so that the next turn sees the delimiter, or kEof, and stores the
          // segment just collected.
          p = end - 1;
        }
        break;

      case State::OpaquePath: {
        std::ptrdiff_t end = p;
        while (end < n && input[static_cast<std::size_t>(end)] != '?' && input[static_cast<std::size_t>(end)] != '#') ++end;
        // A space just before "?" or "#" is encoded, so that it survives a round trip.
        const bool space_before_delimiter = end < n && end > p && input[static_cast<std::size_t>(end - 1)] == ' ';
        internal::append_encoded(url.path,
                                 input.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p) - space_before_delimiter),
                                 internal::kC0ControlSet);
        if (space_before_delimiter) url.path += "%20";
        // p stays on the delimiter, and the loop's increment takes Query or Fragment to the
        // character after it. The Query state does the same with "#".
        p = end;
        if (p >= n) return Outcome::Ok;
        if (input[static_cast<std::size_t>(p)] == '?') {
          url.query.clear();
          url.has_query = true;
          state = State::Query;
        } else {
          url.fragment.clear();
          url.has_fragment = true;
          state = State::Fragment;
        }
        break;
      }

      case State::Query: {
        std::ptrdiff_t end = p;
        if (state_override) {
          // In a setter "#" is part of the query text and does not open a fragment, so the
          // existing fragment stays untouched.
          end = n;
        } else {
          while (end < n && input[static_cast<std::size_t>(end)] != '#') ++end;
        }
        internal::append_encoded(url.query, input.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                 url.special ? internal::kSpecialQuerySet : internal::kQuerySet);
        p = end;
        if (p >= n) return Outcome::Ok;
        url.fragment.clear();
        url.has_fragment = true;
        state = State::Fragment;
        break;
      }

      case State::Fragment:
        if (p < n) {
          internal::append_encoded(url.fragment, input.substr(static_cast<std::size_t>(p)), internal::kFragmentSet);
        }
        return Outcome::Ok;
    }
    if (p >= n) break;
  }
  return Outcome::Ok;
}

// Returns views of string literals, so the result stays valid for the whole run of the program.
std::string_view message(ParseError error) {
  return error == ParseError::RelativeUrlWithoutBase ? "Relative URL without a base" : "Invalid URL";
}

namespace {

// Drops leading and trailing C0 controls and spaces, removes tabs and newlines, repairs UTF-8.
// Returns a view of `input` when nothing else needs changing, else of `storage`.
std::string_view preprocess(std::string_view input, std::string& storage, bool trim) {
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  // One scan decides which of the two costly rewrites are needed. The outer test lets ordinary
  // ASCII through with two comparisons; below 0x0E just tab, line feed and carriage return matter.
  bool strip = false, non_ascii = false;
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x0E || b >= 0x80) {
      strip = strip || c == '\t' || c == '\n' || c == '\r';
      non_ascii = non_ascii || b >= 0x80;
    }
  }
  if (strip) {
    std::string stripped;
    stripped.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') stripped += c;
    }
    storage = std::move(stripped);
    input = storage;
  }
  if (non_ascii) {
    // input may already be a view of storage after the strip step, so the repaired text is built
    // in a separate string and moved in once reading is over.
    std::string repaired;
    if (internal::repair_utf8(input, repaired)) {
      storage = std::move(repaired);
      input = storage;
    }
  }
  return input;
}

// One record per thread, reused so that its strings keep their capacity. It still holds the
// previous URL, or part of a failed one, so callers reset it before parsing and finish from_record
// before anything else can parse on this thread.
Record& scratch_record() {
  thread_local Record record;
  return record;
}

// Clears fields one by one to keep the strings' capacity. A field added to Record must be added
// here too, or its value leaks from one parse into the next.
void reset(Record& r) {
  r.scheme.clear();
  r.username.clear();
  r.password.clear();
  r.host.clear();
  r.host_kind = HostKind::None;
  r.port.reset();
  r.path.clear();
  r.opaque_path = false;
  r.query.clear();
  r.has_query = false;
  r.fragment.clear();
  r.has_fragment = false;
  r.special = false;
  r.default_port = -1;
}

}  // namespace

namespace {

// Accepts lower case only. An upper-case letter in the scheme makes the fast path give up, since
// the output would differ from the input.
bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters an opaque host keeps as they are (no forbidden host code point, nothing encoded).
bool is_plain_opaque_host_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b <= 0x20 || b >= 0x7F) return false;
  switch (c) {
    case '#': case '/': case ':': case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^':
    case '|':
      return false;
    default:
      return true;
  }
}

}  // namespace

// The common case in one pass: an all-ASCII absolute URL with an authority whose serialization
// is the text itself (or, for a special scheme, the text with "/" as its path): lower-case
// scheme, no credentials, for a special scheme (not "file") a lower-case host that cannot be an
// IPv4 address, for another scheme a non-empty opaque host; a non-default port without leading
// zeros, no backslash, no segment that starts with "." or "%", and nothing to percent-encode.
// Anything else returns false and takes the full state machine.
bool UrlAccess::parse_simple(std::string_view s, Url& u) {
  // Offsets are gathered in local variables while scanning, and u is first written after the last
  // check. On false, u is as it was, and the caller can go on with the state machine.
  const std::size_t n = s.size();
  if (n == 0 || s[0] < 'a' || s[0] > 'z') return false;
  std::size_t i = 1;
  while (i < n && is_scheme_char(s[i])) ++i;
  // i is at most n, so substr cannot throw; near the end it returns a shorter piece, which fails
  // the comparison.
  if (s.substr(i, 3) != "://") return false;
  const int default_port = special_default_port(s.substr(0, i));
  if (default_port == 0) return false;  // "file"
  const bool special = default_port > 0;
  const std::size_t host_begin = i + 3;
  std::size_t j = host_begin;
  if (special) {
    while (j < n && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= '0' && s[j] <= '9') || s[j] == '-' || s[j] == '.' ||
                     s[j] == '_')) {
      ++j;
    }
  } else {
    while (j < n && is_plain_opaque_host_char(s[j])) ++j;
  }
  const std::size_t host_end = j;
  if (host_end == host_begin) return false;
  if (special) {
    // A last label that starts with a digit may make the host an IPv4 address.
    std::string_view host = s.substr(host_begin, host_end - host_begin);
    // One trailing dot is ignored when looking for the last label: for "1.2.3.4." that label is
    // "4", and the host is left to the state machine.
    if (host.back() == '.') host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (!last.empty() && is_ascii_digit(last[0])) return false;
  }
  std::optional<std::uint16_t> port;
  if (j < n && s[j] == ':') {
    std::size_t k = j + 1;
    unsigned value = 0;
    while (k < n && is_ascii_digit(s[k]) && k - j <= 6) value = value * 10 + static_cast<unsigned>(s[k++] - '0');
    // Refuses an empty port, a leading zero (and with it port 0), more than five digits, a value
    // above 65535 and the default port. The digit loop stops after six digits, so value cannot
    // overflow.
    if (k == j + 1 || s[j + 1] == '0' || k - j - 1 > 5 || value > 65535 || static_cast<int>(value) == default_port) {
      return false;
    }
    port = static_cast<std::uint16_t>(value);
    j = k;
  }
  // Also catches hosts that stopped at a character outside the accepted set, such as an upper-case
  // letter, "%" or "@".
  if (j < n && s[j] != '/' && s[j] != '?' && s[j] != '#') return false;
  const std::size_t path_begin = j;
  const bool add_slash = special && (j == n || s[j] != '/');
  while (j < n && s[j] != '?' && s[j] != '#') {
    const auto c = static_cast<unsigned char>(s[j]);
    if (c == '/') {
      // Looking at the first character after the slash is enough, since each spelling of a dot
      // segment starts with "." or "%". Harmless segments such as ".git" are turned away as well
      // and take the slower route.
      if (j + 1 < n && (s[j + 1] == '.' || s[j + 1] == '%')) return false;  // maybe a dot segment
    } else if (c == '\\' || internal::kPathSet[c]) {
      return false;
    }
    ++j;
  }
  const std::size_t path_end = j;
  std::size_t query_begin = kAbsent, fragment_begin = kAbsent;
  if (j < n && s[j] == '?') {
    const internal::EncodeSet& query_set = special ? internal::kSpecialQuerySet : internal::kQuerySet;
    query_begin = j++;
    while (j < n && s[j] != '#') {
      if (query_set[static_cast<unsigned char>(s[j])]) return false;
      ++j;
    }
  }
  if (j < n) {
    fragment_begin = j++;
    while (j < n) {
      if (internal::kFragmentSet[static_cast<unsigned char>(s[j])]) return false;
      ++j;
    }
  }
  const std::uint32_t shift = add_slash ? 1 : 0;
  u.href_.reserve(n + shift);
  u.href_.assign(s.substr(0, path_begin));
  if (add_slash) u.href_ += '/';
  u.href_.append(s.substr(path_begin));
  u.scheme_end_ = static_cast<std::uint32_t>(i);
  // Empty credentials sit where the host begins, which is the layout from_record produces for a
  // URL that has none.
  u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = u.host_begin_ =
      static_cast<std::uint32_t>(host_begin);
  u.host_end_ = static_cast<std::uint32_t>(host_end);
  u.path_begin_ = static_cast<std::uint32_t>(path_begin);
  u.path_end_ = static_cast<std::uint32_t>(path_end) + shift;
  u.query_begin_ = query_begin == kAbsent ? kAbsent : static_cast<std::uint32_t>(query_begin) + shift;
  u.fragment_begin_ = fragment_begin == kAbsent ? kAbsent : static_cast<std::uint32_t>(fragment_begin) + shift;
  u.port_ = port;
  u.host_kind_ = special ? HostKind::Domain : HostKind::Opaque;
  u.special_ = special;
  u.opaque_path_ = false;
  return true;
}

namespace internal {

// Runs the state machine even on text that parse_simple would accept. Otherwise it follows the
// same steps as Url::parse with a null base.
std::expected<Url, ParseError> parse_without_fast_path(std::string_view input) {
  std::string storage;
  const std::string_view text = preprocess(input, storage, true);
  Record& record = scratch_record();
  reset(record);
  switch (UrlAccess::parse(text, nullptr, record, std::nullopt)) {
    case Outcome::Ok: break;
    case Outcome::Failure: return std::unexpected(ParseError::InvalidUrl);
    case Outcome::RelativeWithoutBase: return std::unexpected(ParseError::RelativeUrlWithoutBase);
  }
  Url url;
  UrlAccess::from_record(record, url);
  return url;
}

}  // namespace internal

std::expected<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view text = preprocess(input, storage, true);
  if (base == nullptr) {
    Url url;
    // Tried only without a base, and after preprocess, as it needs text already trimmed and
    // stripped. If it declines, the same text goes to the state machine.
    if (UrlAccess::parse_simple(text, url)) return url;
  }
  Record& record = scratch_record();
  reset(record);
  switch (UrlAccess::parse(text, base, record, std::nullopt)) {
    case Outcome::Ok: break;
    case Outcome::Failure: return std::unexpected(ParseError::InvalidUrl);
    case Outcome::RelativeWithoutBase: return std::unexpected(ParseError::RelativeUrlWithoutBase);
  }
  Url url;
  UrlAccess::from_record(record, url);
  return url;
}

std::string_view Url::search() const {
  if (query_begin_ == kAbsent) return {};
  const std::uint32_t end = fragment_begin_ == kAbsent ? static_cast<std::uint32_t>(href_.size()) : fragment_begin_;
  // A lone "?" gives an empty result, just like no query at all. Use query() to tell the two
  // apart: it returns an empty view for the first and nullopt for the second.
  return end - query_begin_ > 1 ? slice(query_begin_, end) : std::string_view();
}

std::string_view Url::hash() const {
  if (fragment_begin_ == kAbsent || fragment_begin_ + 1 == href_.size()) return {};
  return std::string_view(href_).substr(fragment_begin_);
}

std::optional<std::string_view> Url::query() const {
  if (query_begin_ == kAbsent) return std::nullopt;
  const std::uint32_t end = fragment_begin_ == kAbsent ? static_cast<std::uint32_t>(href_.size()) : fragment_begin_;
  return slice(query_begin_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_begin_ == kAbsent) return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_ + 1);
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  // A "file" URL is special but has no origin of its own, so it is excluded by name.
  if (!special_ || s == "file") return "null";
  std::string out(s);
  out += "://";
  out += host();
  return out;
}

namespace {

template <class Change>
bool change(Url& url, Change&& body) {
  // A local record, not the scratch one. The record holds copies, and from_record overwrites href_
  // only after body has run, so a setter may be given a view into the very URL it changes.
  Record record;
  UrlAccess::to_record(url, record);
  const bool ok = body(record);
  // Written back even when body fails, so the states must leave the record consistent at each
  // Failure. On an http URL, set_host("h:x") takes the host "h", finds no port digits and returns
  // false with the host changed.
  UrlAccess::from_record(record, url);
  return ok;
}

}  // namespace

bool Url::set_host(std::string_view value) {
  if (opaque_path_) return false;
  std::string storage;
  // Setters pass false for trim: tabs and newlines are still removed, but spaces at the ends are
  // kept and reach the parser.
  const std::string_view text = preprocess(value, storage, false);
  return change(*this, [&](Record& r) { return UrlAccess::parse(text, nullptr, r, State::Host) == Outcome::Ok; });
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return false;
  std::string storage;
  const std::string_view text = preprocess(value, storage, false);
  return change(*this, [&](Record& r) { return UrlAccess::parse(text, nullptr, r, State::Hostname) == Outcome::Ok; });
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  std::string storage;
  const std::string_view text = preprocess(value, storage, false);
  return change(*this, [&](Record& r) {
    // The Path state appends to the existing path, so the old one has to go first.
    r.path.clear();
    return UrlAccess::parse(text, nullptr, r, State::PathStart) == Outcome::Ok;
  });
}

bool Url::set_search(std::string_view value) {
  std::string storage;
  std::string_view text = preprocess(value, storage, false);
  return change(*this, [&](Record& r) {
    // An empty value removes the query together with its "?", whereas "?" alone leaves an empty
    // query that is still written out. A value made up of newlines counts as empty, since
    // preprocess has removed them.
    if (text.empty()) {
      r.query.clear();
      r.has_query = false;
      return true;
    }
    if (text.front() == '?') text.remove_prefix(1);
    // The Query state appends as well, so the old text is cleared. Opaque paths are not refused
    // here, as a URL such as "mailto:a" may have a query.
    r.query.clear();
    r.has_query = true;
    return UrlAccess::parse(text, nullptr, r, State::Query) == Outcome::Ok;
  });
}

}  // namespace url
