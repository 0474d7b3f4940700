/*
 * Checks the URL parser against two shared JSON case tables and short hand-written lists. The
 * table tests skip themselves when their file cannot be found; otherwise an input goes through
 * Url::parse and through a second route that must agree with it, such as the state machine alone,
 * a second parse of the resulting href, or the host setter. The remaining tests pin error kinds,
 * host kinds, ill-formed UTF-8, the setters and domain_to_ascii to fixed values.
 */
#include "common/url/url.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/url/internal.h"
#include "testing/shared_testdata.h"

namespace url {
namespace {

using nlohmann::json;

// toascii.json inputs whose expected host needs IDNA mapping data newer than the ICU release of
// Debian 12 (ICU 72): later versions of the UTS 46 table changed how U+180E, U+206B, U+04C0,
// U+2F868 (shown as U+36FC), U+2183 and U+1E9E map.
const std::set<std::string> kNewerIdnaData = {
    "look\u180Eout.net", "look\u206Bout.net", "\u04C0.com", "\U0002F868.com", "\u2183.com", "\u1E9E.com",
    "\u1E9E.foo.com",
};

// A null result stands for a missing file. Callers must test is_null() first, because looping over
// a null json runs no iterations and a test could then pass without checking a case.
json load(std::string_view relative) {
  auto path = testsupport::shared_testdata(relative);
  if (!path) return json();
  return json::parse(testsupport::read_file(*path));
}

// The const operator[] of nlohmann::json requires the key to exist, hence contains() before "base"
// is read. dump() quotes and escapes the text, so control characters stay visible in a failure
// message.
std::string describe(const json& c) {
  std::string out = "input " + c["input"].dump();
  if (c.contains("base") && !c["base"].is_null()) out += " base " + c["base"].dump();
  return out;
}

TEST(UrlTestData, EveryCaseParsesAsPublished) {
  const json cases = load("url/urltestdata.json");
  if (cases.is_null()) GTEST_SKIP() << testsupport::missing_testdata_message("url/urltestdata.json");
  int checked = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    std::optional<Url> base;
    if (c.contains("base") && !c["base"].is_null()) {
      auto parsed = Url::parse(c["base"].get<std::string>());
      ASSERT_TRUE(parsed.has_value()) << "base does not parse: " << describe(c);
      // Copied into the outer optional because the parse below takes a pointer to the base, which
      // must outlive this block.
      base = *parsed;
    }
    auto result = Url::parse(input, base ? &*base : nullptr);
    ++checked;
    // A missing "failure" key reads as false, so only an explicit true expects a refusal. The
    // continue keeps the empty result from being dereferenced below.
    if (c.value("failure", false)) {
      EXPECT_FALSE(result.has_value()) << describe(c) << " parsed as " << (result ? result->href() : "");
      continue;
    }
    ASSERT_TRUE(result.has_value()) << describe(c);
    const Url& u = *result;
    EXPECT_EQ(u.href(), c["href"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.protocol(), c["protocol"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.username(), c["username"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.password(), c["password"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.host(), c["host"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.hostname(), c["hostname"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.port(), c["port"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.pathname(), c["pathname"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.search(), c["search"].get<std::string>()) << describe(c);
    EXPECT_EQ(u.hash(), c["hash"].get<std::string>()) << describe(c);
    if (c.contains("origin")) {
      EXPECT_EQ(u.origin(), c["origin"].get<std::string>()) << describe(c);
    }
    if (!base) {
      // The one-pass fast path gives what the state machine gives.
      auto slow = internal::parse_without_fast_path(input);
      ASSERT_TRUE(slow.has_value()) << describe(c);
      EXPECT_EQ(slow->href(), u.href()) << describe(c);
    }
    // The serialization is a fixed point of the parser.
    auto again = Url::parse(u.href());
    // Parsed without the base even when the case had one, since a serialized URL is absolute.
    ASSERT_TRUE(again.has_value()) << describe(c);
    EXPECT_EQ(again->href(), u.href()) << describe(c);
  }
  // Failure cases count too. The floor catches a table that loads but holds few case objects,
  // which would otherwise pass almost unchecked.
  EXPECT_GT(checked, 800);
}

TEST(UrlTestData, ToAsciiCasesThroughTheParserAndTheHostSetter) {
  const json cases = load("url/toascii.json");
  if (cases.is_null()) GTEST_SKIP() << testsupport::missing_testdata_message("url/toascii.json");
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    if (kNewerIdnaData.contains(input)) continue;
    const bool failure = c["output"].is_null();
    auto parsed = Url::parse("https://" + input + "/x");
    auto set = Url::parse("https://x/x");
    set->set_host(input);
    if (failure) {
      // The streamed operands are evaluated only when the expectation fails, that is when parsed
      // does hold a URL. A refused host must also leave the setter's URL at "x".
      EXPECT_FALSE(parsed.has_value()) << input << " gave " << parsed->hostname();
      EXPECT_EQ(set->host(), "x") << input;
    } else {
      const std::string output = c["output"];
      ASSERT_TRUE(parsed.has_value()) << input;
      EXPECT_EQ(parsed->hostname(), output) << input;
      // An input that ended the host early, say with a slash, would show up here as a longer path.
      EXPECT_EQ(parsed->pathname(), "/x") << input;
      EXPECT_EQ(set->host(), output) << input;
    }
  }
}

TEST(Url, ErrorKindsAndHostKinds) {
  EXPECT_EQ(Url::parse("example.com").error(), ParseError::RelativeUrlWithoutBase);
  EXPECT_EQ(Url::parse("").error(), ParseError::RelativeUrlWithoutBase);
  EXPECT_EQ(Url::parse("http://").error(), ParseError::InvalidUrl);
  EXPECT_EQ(Url::parse("https://exa mple.com").error(), ParseError::InvalidUrl);
  EXPECT_EQ(message(ParseError::RelativeUrlWithoutBase), "Relative URL without a base");

  struct Case {
    std::string_view input;
    HostKind kind;
    std::string_view hostname;
  };
  // In "0x7f.1" the first part is 127 and the last part fills the remaining three bytes, giving
  // 127.0.0.1. "TOTP" keeps its case because otpauth is not a special scheme. The last two rows
  // share an empty hostname and differ only in kind.
  const Case kCases[] = {
      {"https://Example.COM/", HostKind::Domain, "example.com"},
      {"http://0x7f.1/", HostKind::IPv4, "127.0.0.1"},
      {"http://[0:0::1]/", HostKind::IPv6, "[::1]"},
      {"otpauth://TOTP/x?secret=A", HostKind::Opaque, "TOTP"},
      {"file:///etc/hosts", HostKind::Empty, ""},
      {"mailto:someone", HostKind::None, ""},
  };
  for (const Case& c : kCases) {
    auto u = Url::parse(c.input);
    ASSERT_TRUE(u.has_value()) << c.input;
    EXPECT_EQ(u->host_kind(), c.kind) << c.input;
    EXPECT_EQ(u->hostname(), c.hostname) << c.input;
  }
  EXPECT_FALSE(Url::parse("mailto:someone")->has_host());
  EXPECT_TRUE(Url::parse("mailto:someone")->has_opaque_path());
}

// Texts at the edge of the one-pass fast path: both paths give the same URL, component by
// component.
TEST(Url, FastPathAgreesWithTheStateMachine) {
  // Many entries are near pairs around one decision: the last label of "a.b.0x1" is a number, so
  // the host is treated as IPv4, while "a.b.c1" stays a domain; port 80 is dropped for http, and
  // 65536 does not fit in 16 bits.
  const std::string_view kInputs[] = {
      "https://example.com",        "https://example.com/a/b?c=d#e", "http://example.com:80/",
      "http://example.com:8080",    "http://example.com:08080/",     "https://example.com:65536/",
      "https://a.b.c.1/",           "https://a.b.0x1/",              "https://a.b.c1/",
      "https://example.com./x",     "https://a..b/",                 "ws://x_y-z/",
      "https://example.com/./a",    "https://example.com/%2e/",      "https://example.com/a/.b",
      "https://example.com/a\\b",    "https://example.com/a b",       "https://example.com/?a'b",
      "https://example.com/#a`b",   "ftp://example.com:21/",         "file://example.com/",
      "Https://example.com/",       "https://Example.com/",          "https://example.com:/",
      "https://example.com?q",      "https://example.com#f",         "foo://example.com/",
      "otpauth://totp/Ex:a@b?secret=S&x='", "otpauth://TOTP?s",          "sc://h:0/",
      "sc://h%41/p",                "sc://[::1]/",                   "sc://h/a%2e/",
      "sc://h:/",                   "sc://h\\x/",                     "web+x.1-2://h/p?q#f",
  };
  for (std::string_view input : kInputs) {
    auto fast = Url::parse(input);
    auto slow = internal::parse_without_fast_path(input);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << input;
    if (!fast) continue;
    EXPECT_EQ(fast->href(), slow->href()) << input;
    EXPECT_EQ(fast->hostname(), slow->hostname()) << input;
    EXPECT_EQ(fast->host_kind(), slow->host_kind()) << input;
    EXPECT_EQ(fast->port_number(), slow->port_number()) << input;
    EXPECT_EQ(fast->pathname(), slow->pathname()) << input;
    // Compared as optionals, because search() and hash() read the same for an absent part and an
    // empty one.
    EXPECT_EQ(fast->query(), slow->query()) << input;
    EXPECT_EQ(fast->fragment(), slow->fragment()) << input;
    EXPECT_EQ(fast->username(), slow->username()) << input;
  }
}

TEST(Url, IllFormedUtf8ReadsAsReplacementCharacters) {
  auto u = Url::parse("https://example.com/\xFF\xC3");
  ASSERT_TRUE(u.has_value());
  // The byte FF can never start a sequence and C3 lacks its second byte, so each becomes one
  // U+FFFD, percent-encoded from its UTF-8 bytes EF BF BD.
  EXPECT_EQ(u->pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(Url::parse("https://exa\xFFmple.com/").has_value());
}

// The setters the host parser and the one-time-code writer rely on.
TEST(Url, Setters) {
  auto u = Url::parse("https://user@example.com.:8080/a?q#f");
  ASSERT_TRUE(u.has_value());
  EXPECT_TRUE(u->set_hostname("example.com"));
  EXPECT_EQ(u->href(), "https://user@example.com:8080/a?q#f");
  // The hostname setter refuses text carrying a port and keeps the old host, whereas set_host
  // below accepts one; 443 is the https default, so 8080 disappears and no port remains.
  EXPECT_FALSE(u->set_hostname("other.org:1"));
  EXPECT_EQ(u->host(), "example.com:8080");
  u->set_host("other.org:443");
  EXPECT_EQ(u->host(), "other.org");
  EXPECT_FALSE(u->set_host(""));
  EXPECT_EQ(u->host(), "other.org");

  auto otp = Url::parse("otpauth://totp/");
  ASSERT_TRUE(otp.has_value());
  // An existing "%3A" is not encoded again, but "?" and "#" are, as they would otherwise begin a
  // query or fragment.
  EXPECT_TRUE(otp->set_pathname("Example%3Aalice b?#"));
  EXPECT_EQ(otp->href(), "otpauth://totp/Example%3Aalice%20b%3F%23");
  EXPECT_TRUE(otp->set_search("secret=A B#"));
  EXPECT_EQ(otp->href(), "otpauth://totp/Example%3Aalice%20b%3F%23?secret=A%20B%23");
  EXPECT_TRUE(otp->set_search(""));
  EXPECT_FALSE(otp->query().has_value());

  auto opaque = Url::parse("mailto:x");
  EXPECT_FALSE(opaque->set_pathname("y"));
  EXPECT_EQ(opaque->href(), "mailto:x");
}

TEST(Url, DomainToAscii) {
  // The literal is split because "c" is a hex digit and would be read as part of the \xBC escape.
  EXPECT_EQ(domain_to_ascii("B\xC3\xBC" "cher.DE"), "xn--bcher-kva.de");
  EXPECT_EQ(domain_to_ascii("XN--A"), "xn--a");
  EXPECT_EQ(domain_to_ascii("a%b"), std::nullopt);
  // The label accepted above fails here: the non-ASCII label sends the whole domain through UTS
  // 46, which validates "xn--a" as well.
  EXPECT_EQ(domain_to_ascii("xn--a.\xC3\x9F"), std::nullopt);
}

}  // namespace
}  // namespace url
