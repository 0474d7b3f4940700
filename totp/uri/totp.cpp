/*
 * Reads one-time-code records from text and writes them back as URIs. Totp::from_uri treats text
 * that does not parse as a URL as a bare secret; otherwise it checks scheme, authority and query
 * in turn, collects the parameters, derives label and issuer from the first path segment together
 * with the query issuer, and then validates secret, algorithm, digits and period. The first check
 * that fails decides the error, so the order of the checks is visible to callers. Totp::to_uri
 * goes the other way and fills in defaults. The helpers keep no state.
 */
#include "totp/uri/totp.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "common/base/error.h"
#include "common/encoding/form_urlencoded.h"
#include "common/url/unicode.h"
#include "common/url/url.h"

namespace totp {
namespace {

std::unexpected<TotpError> fail(TotpError::Case c, std::string text = {}) {
  return std::unexpected(TotpError{c, std::move(text)});
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding ("+" stays "+") whose result must be UTF-8.
std::optional<std::string> decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A "%" that is not followed by two hex digits is ordinary text, so "100%" comes out
    // unchanged.
    if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
      out.append(raw.data() + run, i - run);
      out += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
      i += 2;
      run = i + 1;
    }
  }
  out.append(raw.data() + run, raw.size() - run);
  // Validity is tested on the decoded bytes: "a%FFb" is plain ASCII as written but decodes to a
  // lone 0xFF, and so is refused.
  if (!url::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string trimmed(std::string_view s) { return std::string(url::trim_unicode_whitespace(s)); }

// The fallback for undecodable text is returned exactly as written, without trimming.
std::string decoded_trimmed_or_raw(std::string_view raw) {
  auto d = decode(raw);
  return d ? trimmed(*d) : std::string(raw);
}

struct Parameters {
  std::optional<std::string> secret, issuer, algorithm, digits, period;
};

Parameters read_query(std::string_view query) {
  Parameters p;
  for (auto& pair : encoding::form_urlencoded_parse(query)) {
    // Names are compared exactly, so "Secret" matches no slot and is ignored.
    std::optional<std::string>* slot = pair.name == "secret"      ? &p.secret
                                       : pair.name == "issuer"    ? &p.issuer
                                       : pair.name == "algorithm" ? &p.algorithm
                                       : pair.name == "digits"    ? &p.digits
                                       : pair.name == "period"    ? &p.period
                                                                  : nullptr;
    if (slot != nullptr) *slot = std::move(pair.value);  // the last occurrence wins
  }
  // A value that is not UTF-8 makes the whole query unreadable: every parameter absent.
  for (const auto* v : {&p.secret, &p.issuer, &p.algorithm, &p.digits, &p.period}) {
    if (*v && !url::is_valid_utf8(**v)) return Parameters{};
  }
  return p;
}

// The label from the path's first segment (raw, as serialized).
std::optional<std::string> derive_label(std::optional<std::string_view> segment,
                                        const std::optional<std::string>& query_issuer) {
  if (!segment || segment->empty()) return std::nullopt;
  const std::string_view raw = *segment;
  // The text before the colon counts as an issuer prefix only if the query has no issuer or the
  // same one. "Example:alice" gives "alice" with issuer=Example, but stays whole with
  // issuer=Other.
  auto choose = [&](const std::string& prefix, std::string account, std::string whole) {
    return (!query_issuer || *query_issuer == prefix) ? account : whole;
  };
  // A literal colon splits at its first occurrence, before decoding, so "A:B:C" gives the account
  // "B:C". Each half is decoded on its own, so a bad escape in one does not affect the other.
  if (const std::size_t colon = raw.find(':'); colon != std::string_view::npos) {
    auto whole = decode(raw);
    return choose(decoded_trimmed_or_raw(raw.substr(0, colon)), decoded_trimmed_or_raw(raw.substr(colon + 1)),
                  whole ? trimmed(*whole) : trimmed(raw));
  }
  auto d = decode(raw);
  if (!d) return trimmed(raw);
  // Here every colon came from an escape, and the last one splits: "A%3AB%3AC" gives the account
  // "C". derive_issuer has to split by the same two rules, or label and issuer would disagree.
  if (const std::size_t colon = d->rfind(':'); colon != std::string::npos) {
    return choose(trimmed(std::string_view(*d).substr(0, colon)), trimmed(std::string_view(*d).substr(colon + 1)),
                  trimmed(*d));
  }
  return trimmed(*d);
}

std::optional<std::string> derive_issuer(std::optional<std::string_view> segment,
                                         const std::optional<std::string>& query_issuer) {
  // An empty query issuer still counts as present and stops the search for a prefix in the path.
  if (query_issuer) return query_issuer;
  if (!segment) return std::nullopt;
  const std::string_view s = url::trim_unicode_whitespace(*segment);
  if (const std::size_t colon = s.find(':'); colon != std::string_view::npos) {
    auto d = decode(s.substr(0, colon));
    if (!d) return std::string(s.substr(0, colon));
    std::string t = trimmed(*d);
    // A blank prefix, as in ":alice", gives no issuer rather than an empty one.
    return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
  }
  auto d = decode(s);
  // Without a literal colon there is no prefix to fall back on, so undecodable text gives no
  // issuer, although derive_label still keeps it as the label.
  if (!d) return std::nullopt;
  const std::size_t colon = d->rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string t = trimmed(std::string_view(*d).substr(0, colon));
  return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
}

// An optional "+", then decimal digits only, no overflow of `max`.
std::optional<unsigned> parse_unsigned(std::string_view v, unsigned max) {
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value small: with a max of 255 it never passes 2559
    // before the return, so long digit strings cannot wrap round.
    if (value > max) return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

std::string unicode_upper(std::string_view text) {
  std::string out;
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Full upper-casing maps ASCII exactly as ASCII upper-casing does.
    for (char c : text) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out;
  }
  // The root locale keeps the result independent of the machine's language settings. Full Unicode
  // mapping can turn a non-ASCII letter into an ASCII one: the long s (U+017F) becomes "S".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Percent-encodes all but the unreserved characters A-Z a-z 0-9 - . _ ~.
std::string encode_label(std::string_view label) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a two-byte UTF-8 character becomes two escapes. Escaping "/" as "%2F"
  // keeps the whole label in one path segment, the only one from_uri looks at.
  for (char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string_view algorithm_name(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::sha1: return "SHA1";
    case TotpAlgorithm::sha256: return "SHA256";
    case TotpAlgorithm::sha512: return "SHA512";
  }
  return "SHA1";
}

std::string TotpError::message() const {
  // Indexed by the enum value, so the names must stay in the order of TotpError::Case, and a new
  // case needs its entry at the same position.
  static constexpr std::array<std::string_view, 12> kNames = {
      "NotTotpUri", "InvalidAuthority", "NoAuthority", "InvalidAlgorithm", "InvalidScheme", "URLParseError",
      "NoSecret",   "EmptySecret",      "NoQueries",   "SecretParseError", "InvalidDigitsError", "InvalidPeriodError"};
  const std::string_view name = kNames[value];
  switch (value) {
    case InvalidAuthority:
    case InvalidAlgorithm:
    case InvalidScheme:
    case UrlParseError: return base::case_message(name, text);
    default: return std::string(name);
  }
}

std::expected<Totp, TotpError> Totp::from_uri(std::string_view text) {
  auto parsed = url::Url::parse(text);
  // A parse failure is not an error here. Even an empty text gives a record, with an empty secret;
  // EmptySecret is reported for URIs only.
  if (!parsed) {
    Totp bare;
    bare.secret = url::remove_unicode_whitespace(text);
    return bare;
  }
  const url::Url& u = *parsed;
  if (u.scheme() != "otpauth") return fail(TotpError::InvalidScheme, std::string(u.scheme()));

  // The authority is the serialized text between "://" and the path; it is all ASCII (the
  // parser percent-encodes the rest), so ASCII lower-casing is the full lower-casing.
  const std::string_view href = u.href();
  const std::size_t authority_start = u.scheme().size() + 3;
  if (!u.has_host()) return fail(TotpError::NoAuthority);
  // The subtraction is only meaningful while pathname() is a view into the same buffer that href()
  // refers to.
  const std::size_t path_start = static_cast<std::size_t>(u.pathname().data() - href.data());
  if (path_start <= authority_start) return fail(TotpError::NoAuthority);
  const std::string_view authority = href.substr(authority_start, path_start - authority_start);
  std::string lower(authority);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // The whole authority must match, so "user@totp" and "totp:99" are refused. The error carries
  // the spelling before lower-casing.
  if (lower != "totp") return fail(TotpError::InvalidAuthority, std::string(authority));

  if (!u.query()) return fail(TotpError::NoQueries);
  Parameters params = read_query(*u.query());

  std::optional<std::string_view> segment;
  if (const std::string_view path = u.pathname(); path.starts_with('/')) {
    // The length leaves out the leading slash: in "/a/b" the next slash is at 2, so one character
    // is taken. An empty path leaves the segment absent.
    segment = path.substr(1, path.find('/', 1) == std::string_view::npos ? std::string_view::npos : path.find('/', 1) - 1);
  }

  std::optional<std::string> label = derive_label(segment, params.issuer);
  std::optional<std::string> issuer = derive_issuer(segment, params.issuer);

  if (!params.secret) return fail(TotpError::NoSecret);
  if (params.secret->empty()) return fail(TotpError::EmptySecret);

  std::optional<TotpAlgorithm> algorithm;
  // The exact text "null" means absent for algorithm, digits and period. "NULL" is not special and
  // is rejected as an invalid value.
  if (params.algorithm && *params.algorithm != "null") {
    const std::string upper = unicode_upper(*params.algorithm);
    if (upper == "SHA1") {
      algorithm = TotpAlgorithm::sha1;
    } else if (upper == "SHA256") {
      algorithm = TotpAlgorithm::sha256;
    } else if (upper == "SHA512") {
      algorithm = TotpAlgorithm::sha512;
    } else {
      return fail(TotpError::InvalidAlgorithm, *params.algorithm);
    }
  }
  std::optional<std::uint8_t> digits;
  if (params.digits && *params.digits != "null") {
    auto value = parse_unsigned(*params.digits, 255);
    // The upper limit of 9 also keeps the power of ten computed in hotp within 32 bits.
    if (!value || *value < 1 || *value > 9) return fail(TotpError::InvalidDigitsError);
    digits = static_cast<std::uint8_t>(*value);
  }
  std::optional<std::uint16_t> period;
  if (params.period && *params.period != "null") {
    auto value = parse_unsigned(*params.period, 65535);
    if (!value || *value < 1) return fail(TotpError::InvalidPeriodError);
    period = static_cast<std::uint16_t>(*value);
  }
  return Totp{std::move(label), std::move(*params.secret), std::move(issuer), algorithm, digits, period};
}

std::string Totp::to_uri(std::optional<std::string_view> fallback_label,
                         std::optional<std::string_view> fallback_issuer) const {
  auto u = url::Url::parse("otpauth://totp/");
  const std::optional<std::string_view> the_label = label ? std::optional<std::string_view>(*label) : fallback_label;
  // An empty label writes nothing, but being present it still blocks the fallback.
  if (the_label && !the_label->empty()) u->set_pathname(encode_label(*the_label));

  std::string query;
  auto add = [&query](std::string_view name, std::string_view value) {
    if (!query.empty()) query += '&';
    encoding::form_urlencoded_append(query, name);
    query += '=';
    encoding::form_urlencoded_append(query, value);
  };
  add("secret", secret);
  // Unlike the label, an empty issuer is written, as "issuer=", and reads back as present and
  // empty.
  if (const auto the_issuer = issuer ? std::optional<std::string_view>(*issuer) : fallback_issuer) add("issuer", *the_issuer);
  add("algorithm", algorithm_name(algorithm_or_default()));
  add("digits", std::to_string(digits_or_default()));
  add("period", std::to_string(period_or_default()));
  u->set_search(query);
  return u->href();
}

}  // namespace totp
