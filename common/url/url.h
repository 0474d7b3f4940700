#pragma once

// A URL parser and serializer following the WHATWG URL Standard: special schemes and their
// default ports, userinfo, domain hosts with IDNA (UTS 46 through ICU), IPv4 and IPv6 hosts,
// opaque hosts and opaque paths, percent-encoding, dot segments, relative resolution against a
// base, and the host, hostname, pathname and search setters.
//
// A parsed URL keeps its serialization in one string and each component as a range of it, so
// the getters are views and a parse costs one allocation for the result.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// What kind of host a URL has. `Empty` is the empty host of "file:///" or "sc://".
enum class HostKind : std::uint8_t { None, Empty, Domain, Opaque, IPv4, IPv6 };

enum class ParseError : std::uint8_t {
  InvalidUrl,              // the text is not a URL
  RelativeUrlWithoutBase,  // a relative reference, and no base URL was given
};

// "Invalid URL" or "Relative URL without a base".
std::string_view message(ParseError error);

class Url {
 public:
  // Parses `input` (UTF-8; ill-formed sequences read as U+FFFD), resolved against `base` when
  // given. Leading and trailing C0 controls and spaces are dropped, tabs and newlines removed.
  static std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

  // The serialization of the whole URL.
  const std::string& href() const { return href_; }
  // The serialization, taken out of a URL that is no longer needed.
  std::string take_href() && { return std::move(href_); }

  // "https:" for an https URL.
  std::string_view protocol() const { return std::string_view(href_).substr(0, scheme_end_ + 1); }
  // The scheme alone, in lower case.
  std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
  std::string_view username() const { return slice(username_begin_, username_end_); }
  std::string_view password() const { return slice(password_begin_, password_end_); }
  // The serialized host ("example.com", "127.0.0.1", "[::1]"); empty when there is none.
  std::string_view hostname() const { return slice(host_begin_, host_end_); }
  // The host and ":port" when the URL has a port.
  std::string_view host() const { return slice(host_begin_, port_ ? path_begin_ : host_end_); }
  // The port in decimal, or empty when the URL has none (a default port is never kept).
  std::string port() const { return port_ ? std::to_string(*port_) : std::string(); }
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::string_view pathname() const { return slice(path_begin_, path_end_); }
  // "?query", or empty when the query is absent or empty.
  std::string_view search() const;
  // "#fragment", or empty when the fragment is absent or empty.
  std::string_view hash() const;
  // The query without "?", or nothing when the URL has no query (an empty query is present).
  std::optional<std::string_view> query() const;
  // The fragment without "#", or nothing when the URL has none.
  std::optional<std::string_view> fragment() const;
  // The serialized origin ("https://example.com:8443"), "null" for an opaque origin.
  std::string origin() const;

  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::None; }
  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }

  // The setters of the Standard (state-override parsing). Each changes what the Standard's setter
  // changes, and returns false where the Standard's parse returned failure (the URL may still
  // have changed in part, as the Standard prescribes) or the setter did nothing.
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_pathname(std::string_view value);
  bool set_search(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend struct UrlAccess;
  std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }

  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of the ":" after the scheme
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_begin_ = 0;     // index of "?", or npos32 when the query is absent
  std::uint32_t fragment_begin_ = 0;  // index of "#", or npos32 when the fragment is absent
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool special_ = false;
  bool opaque_path_ = false;
};

// The Standard's host parser on its own (for a special scheme when `special`): the serialized
// host and its kind, or nothing on failure.
struct ParsedHost {
  std::string serialized;
  HostKind kind;
};
std::optional<ParsedHost> parse_host(std::string_view input, bool special);

// The Standard's "domain to ASCII" with beStrict false: an all-ASCII domain is only lower-cased;
// any other goes through UTS 46 ToASCII, with labels of any length (ICU's own ToASCII stops at
// 1,000 code points; longer labels are encoded by our Punycode after ICU's UTS 46 processing).
// Nothing on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url
