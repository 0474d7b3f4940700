#pragma once

// Internal pieces of the URL parser shared by its source files.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/url/url.h"

namespace url::internal {

// A percent-encode set as a table over bytes. Every byte from 0x80 up is in every set, so
// encoding UTF-8 bytes one by one is the same as encoding code points.
using EncodeSet = std::array<bool, 256>;

enum class SetKind { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

constexpr EncodeSet make_set(SetKind kind) {
  EncodeSet set{};
  for (int b = 0; b < 256; ++b) set[b] = b < 0x20 || b > 0x7E;
  auto add = [&set](std::string_view chars) {
    for (char c : chars) set[static_cast<unsigned char>(c)] = true;
  };
  switch (kind) {
    case SetKind::C0Control: break;
    case SetKind::Fragment: add(" \"<>`"); break;
    case SetKind::Query: add(" \"#<>"); break;
    case SetKind::SpecialQuery: add(" \"#<>'"); break;
    case SetKind::Path: add(" \"#<>?^`{}"); break;
    case SetKind::Userinfo: add(" \"#<>?^`{}/:;=@[\\]|"); break;
  }
  return set;
}

inline constexpr EncodeSet kC0ControlSet = make_set(SetKind::C0Control);
inline constexpr EncodeSet kFragmentSet = make_set(SetKind::Fragment);
inline constexpr EncodeSet kQuerySet = make_set(SetKind::Query);
inline constexpr EncodeSet kSpecialQuerySet = make_set(SetKind::SpecialQuery);
inline constexpr EncodeSet kPathSet = make_set(SetKind::Path);
inline constexpr EncodeSet kUserinfoSet = make_set(SetKind::Userinfo);

inline void append_percent_encoded(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Appends `text`, percent-encoding the bytes in `set`. Runs of bytes outside the set are copied
// in one go.
inline void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (set[byte]) {
      out.append(text.data() + run, i - run);
      append_percent_encoded(out, byte);
      run = i + 1;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding: "%" and two hex digits become that byte; any other "%" stays.
inline std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Replaces ill-formed UTF-8 with U+FFFD (as a browser turns a string into scalar values).
// Returns false, leaving `out` untouched, when `text` is already well-formed.
bool repair_utf8(std::string_view text, std::string& out);

// The host parser, writing the serialized host into `out` (whose capacity is reused).
bool parse_host_into(std::string_view input, bool special, std::string& out, HostKind& kind);

// Url::parse without its one-pass fast path, so tests can compare the two.
std::expected<Url, ParseError> parse_without_fast_path(std::string_view input);

}  // namespace url::internal
