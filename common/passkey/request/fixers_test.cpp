/*
 * Runs the request fix-ups and the JSON helpers beneath them through tables of literal input and
 * expected output. A fix-up is picked by its position in the shared list, and applies() and fix()
 * are tested apart, so a fix runs here whether or not its own predicate would accept the text.
 * Listed hosts and names are built from kListedSites, which keeps the tables in step with those
 * constants. Results are compared as exact strings, so spacing and member order count as well as
 * values.
 */
#include "common/passkey/request/fixers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/passkey/request/listed_sites.h"

namespace passkey {
namespace {

using Json = nlohmann::ordered_json;

// Tells a full domain name from a second-level fragment by shape alone: "shop.com" passes, while
// "shop." fails on its trailing dot.
bool is_domain(std::string_view d) {
  return !d.empty() && d.find('.') != d.npos && !d.starts_with('.') && !d.ends_with('.');
}

TEST(ListedSites, HaveTheirForm) {
  for (std::string_view second_level : {kListedSites.payment, kListedSites.marketplace}) {
    // The only dot has to be the last character, so that the fragment matches under any top-level
    // domain and site_url() knows to add one. The size check rules out a lone ".", which would
    // match nearly every URL.
    EXPECT_TRUE(second_level.size() > 1 && second_level.ends_with('.') &&
                second_level.find('.') == second_level.size() - 1)
        << second_level;
  }
  for (std::string_view full : {kListedSites.pharmacy, kListedSites.identity_provider, kListedSites.retailer,
                                kListedSites.mail_provider, kListedSites.mail_provider_short}) {
    EXPECT_TRUE(is_domain(full)) << full;
  }
  // Strictly shorter and contained: a site text holding the long name also holds the short one,
  // yet the two are never equal.
  EXPECT_LT(kListedSites.mail_provider_short.size(), kListedSites.mail_provider.size());
  EXPECT_NE(kListedSites.mail_provider.find(kListedSites.mail_provider_short), std::string_view::npos);
}

// The fixers in list order, by what they do.
enum Index { kEquals, kPayment, kMarketplace, kPharmacy, kIdentityProvider, kRetailer, kMail };

// The enumerators serve as list positions, so adding or moving a fix-up in create_request_fixers()
// means changing Index to match. at() throws on a position past the end instead of reading beyond
// it.
const CreateRequestFixer& fixer(Index i) { return *create_request_fixers().at(i); }

std::string site_url(std::string_view fragment, std::string_view tld = "com") {
  std::string host(fragment);
  if (host.ends_with('.')) host += tld;
  return "https://www." + host + "/signup";
}

std::string upper(std::string s) {
  // The inner cast matters where char is signed: std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(CreateRequestFixers, ListIsBuiltOnceInOrder) {
  EXPECT_EQ(create_request_fixers().size(), 7u);
  // Equal addresses show that both calls return the same static vector, not two lists with like
  // contents.
  EXPECT_EQ(&create_request_fixers(), &create_request_fixers());
}

TEST(CreateRequestFixers, Predicates) {
  struct Case {
    const char* name;
    Index fixer;
    std::optional<std::string> site;
    std::string request;
    bool applies;
  };
  // Names no listed site, so in the rows using it a match can come only from the site text.
  const std::string plain = R"({"rp":{"name":"x"}})";
  // Judged twice below: it matches when no site is given and fails when another site is. For the
  // mail fix-up a given site text replaces the request text, whereas the SiteFixer classes still
  // fall back to the request.
  const std::string mail_in_request = R"({"rp":{"id":")" + std::string(kListedSites.mail_provider_short) + R"("}})";
  const Case kCases[] = {
      {"equals: escaped sign in the request", kEquals, site_url("other.example"), R"({"c":"AA\u003d"})", true},
      {"equals: site text not consulted", kEquals, "\\u003d", plain, false},
      {"payment: site, any top-level domain", kPayment, site_url(kListedSites.payment, "de"), plain, true},
      {"payment: request names it", kPayment, site_url("other.example"),
       R"({"rp":{"id":")" + std::string(kListedSites.payment) + R"(com"}})", true},
      {"payment: neither", kPayment, site_url("other.example"), plain, false},
      {"payment: no site, request", kPayment, std::nullopt, std::string(kListedSites.payment), true},
      {"marketplace", kMarketplace, site_url(kListedSites.marketplace, "co.uk"), plain, true},
      {"pharmacy", kPharmacy, site_url(kListedSites.pharmacy), plain, true},
      {"identity provider", kIdentityProvider, site_url(kListedSites.identity_provider), plain, true},
      {"retailer", kRetailer, site_url(kListedSites.retailer), plain, true},
      {"retailer: case-sensitive", kRetailer, upper(site_url(kListedSites.retailer)), plain, false},
      {"mail: its long text", kMail, site_url(kListedSites.mail_provider), plain, true},
      {"mail: its short text", kMail, site_url(kListedSites.mail_provider_short), plain, true},
      {"mail: no site, request names it", kMail, std::nullopt, mail_in_request, true},
      // A page may not borrow the provider's name by writing its domain into the request.
      {"mail: other site, request names it", kMail, site_url("other.example"), mail_in_request, false},
  };
  for (const Case& c : kCases) {
    // Set only when the row has a site, so that absence arrives as nullopt. An empty text would
    // count as a given site and keep the mail fix-up from looking at the request.
    std::optional<std::string_view> site;
    if (c.site) site = *c.site;
    EXPECT_EQ(fixer(c.fixer).applies(site, c.request), c.applies) << c.name;
  }
}

TEST(CreateRequestFixers, Fixes) {
  struct Case {
    const char* name;
    Index fixer;
    std::string in;
    std::string out;
  };
  const std::string short_name(kListedSites.mail_provider_short);
  // Several unchanged rows have a blank after a colon; a rewrite would print compact JSON and lose
  // it, so its survival proves the input text came back. In the long algorithm row twelve entries
  // shrink to three: "-7" and "+257" become numbers and -8 stays. Among those dropped, 1.5 is no
  // integer, "+-7" has two signs, and "9223372036854775808" is one above the signed 64-bit
  // maximum.
  const Case kCases[] = {
      {"equals", kEquals, R"({"c":"AA\u003d\u003d","d":"\u003"})", R"({"c":"AA==","d":"\u003"})"},
      {"timeout fraction truncates", kPayment, R"({"timeout": 60000.9, "a": 1})", R"({"timeout":60000,"a":1})"},
      {"timeout negative fraction", kPayment, R"({"timeout":-1.5})", R"({"timeout":-1})"},
      {"timeout saturates", kPayment, R"({"timeout":1e300})", R"({"timeout":9223372036854775807})"},
      {"timeout text untouched", kPayment, R"({"timeout": "1"})", R"({"timeout": "1"})"},
      {"timeout on a non-object", kPayment, "[1]", "[1]"},
      {"not JSON", kPayment, "{nope", "{nope"},
      {"algorithms rebuilt", kMarketplace,
       R"({"pubKeyCredParams":[{"alg":"-7","type":"public-key"},{"type":"public-key","alg":"+257"},{"alg":1.5},{"alg":-1},)"
       R"({"alg":"+-7"},{"alg":"+"},{"alg":""},{"alg":"7a"},{"alg":"9223372036854775808"},{"type":"x"},3,{"alg":-8}],"z":0})",
       R"({"pubKeyCredParams":[{"alg":-7,"type":"public-key"},{"type":"public-key","alg":257},{"alg":-8}],"z":0})"},
      {"algorithms all dropped", kMarketplace, R"({"pubKeyCredParams":[{"alg":"x"}]})", R"({"pubKeyCredParams":[]})"},
      {"algorithms empty untouched", kMarketplace, R"({"pubKeyCredParams": []})", R"({"pubKeyCredParams": []})"},
      {"resident key text", kPharmacy, R"({"authenticatorSelection":{"requireResidentKey":"false","x":1}})",
       R"({"authenticatorSelection":{"requireResidentKey":false,"x":1}})"},
      {"resident key other text", kPharmacy, R"({"authenticatorSelection":{"requireResidentKey":"yes"}})",
       R"({"authenticatorSelection":{"requireResidentKey":"yes"}})"},
      {"byte objects anywhere", kIdentityProvider, R"({"challenge":{"0":1,"1":255},"extensions":{}})",
       R"({"challenge":[1,255],"extensions":[]})"},
      {"byte objects on a non-object root", kIdentityProvider, R"([{"0": 2}])", "[[2]]"},
      {"display name filled", kRetailer, R"({"user":{"name":"ann","displayName":null,"id":"AA"}})",
       R"({"user":{"name":"ann","displayName":"ann","id":"AA"}})"},
      {"display name missing: unchanged text", kRetailer, R"({"user": {"name": "ann"}})", R"({"user": {"name": "ann"}})"},
      {"mail: name and display name", kMail, R"({"rp":{"id":"x"},"user":{"name":"ann","displayName":null}})",
       R"({"rp":{"id":"x","name":")" + short_name + R"("},"user":{"name":"ann","displayName":"ann"}})"},
      {"mail: null name replaced in place", kMail, R"({"rp":{"name":null,"id":"x"}})",
       R"({"rp":{"name":")" + short_name + R"(","id":"x"}})"},
      {"mail: nothing to do", kMail, R"({"rp": {"name": "X"}})", R"({"rp": {"name": "X"}})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(fixer(c.fixer).fix(c.in), c.out) << c.name;
}

TEST(NormalizeByteObjects, Cases) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // Bytes are collected in a map by numeric index, which explains the first rows: output is
  // ascending, "1" and "+1" share index 1 so 6 replaces 5, and indices 0 and 2 give two elements
  // with no filler. Negatives keep their low byte, so -1 becomes 255. One unfit key or value
  // leaves the whole object an object, though its members are still normalised in turn.
  const Case kCases[] = {
      {"ascending key order", R"({"1":2,"0":1})", "[1,2]"},
      {"low byte of a negative", R"({"0":-1,"1":-128})", "[255,128]"},
      {"same index, later wins", R"({"1":5,"+1":6})", "[6]"},
      {"gaps are not filled", R"({"0":1,"2":3})", "[1,3]"},
      {"empty object", "{}", "[]"},
      {"value 256 disqualifies", R"({"0":256})", R"({"0":256})"},
      {"value -129 disqualifies", R"({"0":-129})", R"({"0":-129})"},
      {"fraction disqualifies", R"({"0":1.0})", R"({"0":1.0})"},
      {"letter key", R"({"a":1})", R"({"a":1})"},
      {"plus alone", R"({"+":1})", R"({"+":1})"},
      {"minus key", R"({"-1":1})", R"({"-1":1})"},
      {"empty key", R"({"":1})", R"({"":1})"},
      {"key beyond 64 bits", R"({"18446744073709551616":1})", R"({"18446744073709551616":1})"},
      {"largest key", R"({"18446744073709551615":1})", "[1]"},
      {"nested, order kept", R"({"b":[{"0":1}],"a":{"x":{}}})", R"({"b":[[1]],"a":{"x":[]}})"},
      {"scalars stay", R"(["x",1,null])", R"(["x",1,null])"},
  };
  for (const Case& c : kCases) {
    // ordered_json keeps members as written, which the row with "b" before "a" depends on.
    EXPECT_EQ(normalize_byte_objects(Json::parse(c.in)).dump(), c.out) << c.name;
  }
}

TEST(ReadGenericJson, RefusesOutOfBoundsText) {
  // Forty nested arrays are well-formed JSON, so this refusal comes from the bounds check and not
  // from the parser. normalize_byte_objects() recurses once per level and relies on that limit.
  EXPECT_FALSE(read_generic_json(std::string(40, '[') + std::string(40, ']')));
  EXPECT_FALSE(read_generic_json("{"));
  EXPECT_TRUE(read_generic_json("[[1]]"));
}

}  // namespace
}  // namespace passkey
