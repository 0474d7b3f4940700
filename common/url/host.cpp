// Host parsing of the WHATWG URL Standard: domains (with IDNA), IPv4, IPv6 and opaque hosts.

#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/url/internal.h"
#include "common/url/punycode.h"
#include "common/url/url.h"

namespace url {
namespace internal {

// Copies nothing until the first ill-formed sequence; `result` then takes the text before it and
// everything after. For the bytes 'a', 0xFF, 'b' it becomes "a", the three bytes of U+FFFD and
// "b". Offsets are 32-bit, as U8_NEXT is used with them, so the text must be shorter than 2^31
// bytes.
bool repair_utf8(std::string_view text, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  bool repaired = false;
  std::string result;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      if (!repaired) {
        result.reserve(text.size() + 8);
        result.assign(text.data(), static_cast<std::size_t>(start));
        repaired = true;
      }
      result += "\xEF\xBF\xBD";
    } else if (repaired) {
      result.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
    if (repaired) {
      // Copy the ASCII run that follows in one go.
      std::int32_t j = i;
      while (j < length && s[j] < 0x80) ++j;
      result.append(text.data() + i, static_cast<std::size_t>(j - i));
      i = j;
    }
  }
  if (repaired) out = std::move(result);
  return repaired;
}

}  // namespace internal

namespace {

using internal::ascii_lower;
using internal::hex_value;
using internal::is_ascii_digit;

// Used for opaque hosts. '%' is not refused, so existing percent-escapes pass through as written,
// and bytes from 0x80 up are left for append_encoded to escape.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// The IPv4 number parser: the value, saturated above 2^32 (any such value is refused later), or
// nothing on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // Octal needs something after the 0: "0" alone stays decimal, "010" is 8, and "08" fails
    // because 8 is not below the radix. A bare "0x" has nothing left after its prefix and counts
    // as 0.
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Clamping after each digit keeps the next multiplication far from 64-bit overflow, however
    // long the input is. 2^33 still exceeds the largest limit parse_ipv4 applies, 2^32, so a
    // clamped value is refused there.
    if (value > (1ULL << 33)) value = 1ULL << 33;
  }
  return value;
}

// Decides whether a host has to be an IPv4 address: once this is true, parse_host_into fails the
// host if parse_ipv4 refuses it. Only the last label counts, after one trailing dot is dropped, so
// "a.b.0x1f" qualifies.
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  std::string_view rest = input;
  if (rest.back() == '.') rest.remove_suffix(1);
  const std::size_t dot = rest.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// Takes one to four parts, the last of which fills all the bytes the others leave. "127.1" gives
// 127 and 1; 1 is below 2^24, and (127 << 24) + 1 is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part may use 5 - count bytes: below 256 with four parts, below 2^32 with one. count
  // is at least 1 here, because the loop stores a part before it can break.
  if (last >= (1ULL << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// Expects the text between the brackets. Pieces are written from the left; piece_index is the next
// slot and compress the slot just after "::", or -1 if there was none. Without "::" exactly eight
// pieces are required.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    // The first colon of an inner "::" was consumed after the preceding piece, so a colon here
    // completes it. If compress is already set, this is a second "::" or a ":::" and fails.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex belong to a decimal part, so p steps back to read them again.
      // The dotted form fills two pieces and can therefore start no later than piece 6.
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A lone colon at the end, as in "1:", fails; a closing "::" passes, because its second
      // colon is still to be read.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces after "::" to the right end, last one first. "1::2:3" leaves the loop with
  // piece_index 4 and compress 2, so swaps is 2: the 3 goes from slot 3 to 7, then the 2 from slot
  // 2 to 6.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison lets the earlier of two equal runs win: 1:0:0:2:0:0:3:4 becomes
    // [1::2:0:0:3:4].
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (address[i] >> shift) & 0xF;
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out += kHex[digit];
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Opened once on first use, even with several threads, and never closed. A failed open is
// remembered as nullptr and not retried; non-ASCII domains then fail while ASCII ones still
// convert.
const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

}  // namespace

namespace {

// A byte table: lower-case form of ASCII, or 0 for a forbidden domain code point; non-ASCII
// bytes map to themselves.
constexpr std::array<unsigned char, 256> make_domain_table() {
  // 0 can serve as the mark for forbidden bytes because NUL is forbidden itself, so no permitted
  // byte maps to it.
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>((b >= 'A' && b <= 'Z') ? b + 32 : b);
  for (int b = 0; b <= 0x20; ++b) t[b] = 0;
  for (unsigned char c : std::string_view("#/:<>?@[\\]^|%\x7F")) t[c] = 0;
  return t;
}
constexpr auto kDomainTable = make_domain_table();

// CheckHyphens and VerifyDnsLength are off: those errors do not count.
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Runs one of ICU's UTS 46 conversions into `result`, growing it once when it is too small.
template <class Convert>
UErrorCode run_uts46(Convert&& convert, std::string_view domain, std::string& result, UIDNAInfo& info) {
  // A first guess at the size; on overflow ICU returns the length it needs, which the second
  // attempt uses. `info` is reset each time so that errors do not carry over.
  result.resize(domain.size() * 4 + 64);
  for (int attempt = 0;; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length = convert(domain.data(), static_cast<std::int32_t>(domain.size()), result.data(),
                                        static_cast<std::int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      result.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_SUCCESS(status)) result.resize(static_cast<std::size_t>(length));
    return status;
  }
}

// UTS 46 ToASCII as ToUnicode's processing (mapping, normalisation, checks) followed by the
// Punycode of each non-ASCII label: ICU's own ToASCII refuses labels of more than 1,000 code
// points (U_INPUT_TOO_LONG_ERROR), which the URL Standard does not.
bool long_labels_to_ascii(const UIDNA* idna, std::string_view domain, std::string& result) {
  std::string unicode;
  UIDNAInfo info;
  const UErrorCode status = run_uts46(
      [idna](const char* in, std::int32_t n, char* out, std::int32_t capacity, UIDNAInfo* i, UErrorCode* e) {
        return uidna_nameToUnicodeUTF8(idna, in, n, out, capacity, i, e);
      },
      domain, unicode, info);
  if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return false;
  result.clear();
  for (std::size_t start = 0;;) {
    const std::size_t dot = unicode.find('.', start);
    const std::string_view label = std::string_view(unicode).substr(start, dot == std::string::npos ? dot : dot - start);
    // An empty label, such as the one after a trailing dot, also takes this branch and adds
    // nothing, so the dot is kept.
    if (std::all_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      result += label;
    } else {
      const auto encoded = internal::punycode_encode(label);
      if (!encoded) return false;
      result += "xn--";
      result += *encoded;
    }
    if (dot == std::string::npos) break;
    result += '.';
    start = dot + 1;
  }
  return true;
}

// For an ASCII domain the first loop already gives the final text, with forbidden bytes turned to
// 0 for the last loop to find; otherwise the UTS 46 output replaces it. `result` must not share
// storage with `domain`, which is read after the resize, and its content means nothing on failure.
bool domain_to_ascii_into(std::string_view domain, std::string& result) {
  bool ascii = true;
  result.resize(domain.size());
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto b = static_cast<unsigned char>(domain[i]);
    ascii = ascii && b < 0x80;
    result[i] = static_cast<char>(kDomainTable[b]);
  }
  if (!ascii) {
    // Anything non-ASCII goes through UTS 46; an all-ASCII domain is only lower-cased, its
    // "xn--" labels neither decoded nor checked.
    const UIDNA* idna = uts46();
    if (idna == nullptr) return false;
    UIDNAInfo info;
    const UErrorCode status = run_uts46(
        [idna](const char* in, std::int32_t n, char* out, std::int32_t capacity, UIDNAInfo* i, UErrorCode* e) {
          return uidna_nameToASCII_UTF8(idna, in, n, out, capacity, i, e);
        },
        domain, result, info);
    if (status == U_INPUT_TOO_LONG_ERROR) {
      if (!long_labels_to_ascii(idna, domain, result)) return false;
    } else if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
      return false;
    }
  }
  // Checked after the mapping, which can drop code points or produce forbidden ones: a lone soft
  // hyphen comes out empty, and a full-width solidus becomes '/'.
  if (result.empty()) return false;
  for (char c : result) {
    if (kDomainTable[static_cast<unsigned char>(c)] == 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!domain_to_ascii_into(domain, out)) return std::nullopt;
  return out;
}

namespace internal {

// Brackets mean IPv6 whether or not `special` is set; other non-special hosts are opaque, and the
// rest are domains that may turn out to be IPv4. On failure `kind` keeps its old value but `out`
// may already have been overwritten.
bool parse_host_into(std::string_view input, bool special, std::string& out, HostKind& kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out = serialize_ipv6(*address);
    kind = HostKind::IPv6;
    return true;
  }
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
    }
    out.clear();
    append_encoded(out, input, kC0ControlSet);
    kind = out.empty() ? HostKind::Empty : HostKind::Opaque;
    return true;
  }
  if (input.empty()) return false;
  // With no '%' there is nothing to decode, which saves two strings. Decoded bytes need not form
  // valid UTF-8, so they are repaired before conversion.
  if (input.find('%') == std::string_view::npos) {
    if (!domain_to_ascii_into(input, out)) return false;
  } else {
    std::string decoded = percent_decode(input);
    std::string repaired;
    if (repair_utf8(decoded, repaired)) decoded = std::move(repaired);
    if (!domain_to_ascii_into(decoded, out)) return false;
  }
  if (ends_in_a_number(out)) {
    auto address = parse_ipv4(out);
    if (!address) return false;
    out = serialize_ipv4(*address);
    kind = HostKind::IPv4;
    return true;
  }
  kind = HostKind::Domain;
  return true;
}

}  // namespace internal

std::optional<ParsedHost> parse_host(std::string_view input, bool special) {
  ParsedHost host{{}, HostKind::None};
  if (!internal::parse_host_into(input, special, host.serialized, host.kind)) return std::nullopt;
  return host;
}

}  // namespace url
