#pragma once

// URL: a URI reference by RFC 3986, read by its grammar alone. A text that does not match
// URI-reference exactly (a space, a character outside ASCII, a lone "%", a ":" in the first
// segment of a relative path, a bad IP literal) gives no URL; nothing is repaired, resolved or
// normalised, and `absoluteString` is the text as it was parsed. Components are views of that
// text as written (still percent-encoded).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class URL {
 public:
  // The longest text accepted.
  static constexpr std::size_t kMaxLength = 1 << 20;

  // URL(string:): the URL, or nothing when `text` is empty, too long or not a URI reference.
  static std::optional<URL> fromString(std::string_view text);

  const std::string& absoluteString() const { return text_; }
  // The scheme, as written; nothing for a relative reference.
  std::optional<std::string_view> scheme() const { return part(scheme_); }
  // The host of the authority (an IP literal without its brackets); nothing without "//".
  std::optional<std::string_view> host() const { return part(host_); }
  std::optional<std::string_view> user() const { return part(user_); }
  // The port's digits; nothing without ":" after the host (empty after a bare ":").
  std::optional<std::string_view> port() const { return part(port_); }
  // The path; empty when there is none.
  std::string_view path() const { return *part(path_); }
  std::optional<std::string_view> query() const { return part(query_); }
  std::optional<std::string_view> fragment() const { return part(fragment_); }

  friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

 private:
  struct Range {
    std::size_t begin = 0, size = 0;
    bool present = false;
  };
  std::optional<std::string_view> part(Range r) const {
    if (!r.present) return std::nullopt;
    return std::string_view(text_).substr(r.begin, r.size);
  }
  friend class URLParser;

  std::string text_;
  Range scheme_, user_, host_, port_, path_{0, 0, true}, query_, fragment_;
};

}  // namespace foundation
