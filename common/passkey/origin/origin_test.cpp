/*
 * Runs the origin rules as tables of inputs and expected results, without any network. The web,
 * verify and listing helpers build an origin, run the coroutine to its end and supply a canned
 * related-origins answer. Where a failure is expected, the tables mostly pin the exact error kind,
 * so they also fix the order in which the checks run. The fake fetcher records the URLs it was
 * asked for, which lets the related-origins test check what was fetched as well as what was
 * decided.
 */
#include "common/passkey/origin/origin.h"

#include <gtest/gtest.h>

#include "common/passkey/origin/fake_related_origins.h"
#include "testing/run_awaitable.h"

namespace passkey {
namespace {

using testsupport::run_awaitable;

using Kind = ClientError::Kind;

// Dereferences the parse result unchecked, so the text must be a valid URL.
Origin web(const char* text) { return WebOrigin{*url::Url::parse(text)}; }

// Without a fetcher, a web origin that reaches the related-origins check ends in FetcherError,
// which the tables use as a sign that it got that far.
std::expected<std::string, ClientError> verify(const Origin& origin, std::optional<std::string> rp_id,
                                               std::shared_ptr<RelatedOriginsFetcher> fetcher = nullptr) {
  return run_awaitable(verify_rp_id(origin, std::move(rp_id), std::move(fetcher)));
}

// Returns the concrete type so that a test can read the recorded URLs afterwards.
std::shared_ptr<FakeRelatedOrigins> listing(std::vector<std::string> origins,
                                            std::optional<std::string> final_url = std::nullopt) {
  return std::make_shared<FakeRelatedOrigins>(RelatedOriginsAnswer{std::move(origins), std::move(final_url)});
}

TEST(CheckRpId, Rule) {
  struct Case {
    const char* rp_id;
    std::optional<Kind> error;
  };
  // "com" and "co.uk" are public suffixes and "intranet" is a single label, so none of them has a
  // registrable domain. The accepted rows show that capitals and non-ASCII letters are normalised
  // before the look-up.
  const Case kCases[] = {
      {"example.com", std::nullopt},       {"login.example.co.uk", std::nullopt},
      {"EXAMPLE.com", std::nullopt},       {"bücher.example", std::nullopt},
      {"localhost", Kind::InsecureLocalhostNotAllowed},
      {"com", Kind::InvalidRpId},          {"co.uk", Kind::InvalidRpId},
      {"intranet", Kind::InvalidRpId},     {"", Kind::InvalidRpId},
      {"exa mple.com", Kind::InvalidRpId}, {"127.0.0.1", Kind::InvalidRpId},
      {"a..b.com", Kind::InvalidRpId},
  };
  for (const Case& c : kCases) {
    auto r = check_rp_id(c.rp_id);
    if (!c.error) {
      EXPECT_TRUE(r) << c.rp_id;
    } else {
      // ASSERT stops the test here, since reading error() from a result that holds a value is
      // undefined.
      ASSERT_FALSE(r) << c.rp_id;
      EXPECT_EQ(r.error().kind, *c.error) << c.rp_id;
    }
  }
  // Lower-casing and the "xn--" conversion both happen in one call.
  EXPECT_EQ(normalized_domain("Bücher.Example"), "xn--bcher-kva.example");
}

TEST(VerifyRpId, WebOriginsWithoutRelatedOrigins) {
  struct Case {
    const char* origin;
    std::optional<std::string> rp_id;
    std::expected<std::string, Kind> expected;
  };
  const Case kCases[] = {
      {"https://login.example.com/x", "example.com", "example.com"},
      {"https://login.example.com/x", std::nullopt, "login.example.com"},
      {"https://example.com", "example.com", "example.com"},
      {"http://example.com", "example.com", std::unexpected(Kind::UnprotectedOrigin)},
      {"http://localhost:8080", "localhost", std::unexpected(Kind::InsecureLocalhostNotAllowed)},
      {"https://127.0.0.1", std::nullopt, std::unexpected(Kind::OriginMissingDomain)},
      {"https://[::1]/", "example.com", std::unexpected(Kind::OriginMissingDomain)},
      {"mailto:ann@example.com", std::nullopt, std::unexpected(Kind::OriginMissingDomain)},
      {"https://com", "com", std::unexpected(Kind::InvalidRpId)},
      {"https://intranet/", std::nullopt, std::unexpected(Kind::InvalidRpId)},
      // Ends with the same letters, not at a dot: the related-origins check, here without a fetcher.
      {"https://notexample.com", "example.com", std::unexpected(Kind::FetcherError)},
      {"https://example.com", "login.example.com", std::unexpected(Kind::FetcherError)},
  };
  for (const Case& c : kCases) {
    auto r = verify(web(c.origin), c.rp_id);
    if (c.expected) {
      EXPECT_EQ(r, *c.expected) << c.origin;
    } else {
      ASSERT_FALSE(r) << c.origin;
      EXPECT_EQ(r.error().kind, c.expected.error()) << c.origin;
    }
  }
}

TEST(VerifyRpId, RelatedOrigins) {
  // Five different registrable labels, "one" to "five", which fill kMaxRelatedOriginLabels
  // exactly.
  const std::vector<std::string> five_others = {"https://one.example", "https://two.example", "https://three.example",
                                                "https://four.example", "https://five.example"};
  std::vector<std::string> caller_sixth = five_others;
  // The label here is "example", from example.org, and it arrives when all five places are taken.
  caller_sixth.push_back("https://shop.example.org");
  std::vector<std::string> caller_first = caller_sixth;
  // Moves the last entry to the front, so "example" takes the first place and "five" becomes the
  // label left out. Compared with caller_sixth, only the order differs.
  std::rotate(caller_first.begin(), caller_first.end() - 1, caller_first.end());
  std::vector<std::string> sixth_same_label = five_others;
  sixth_same_label.push_back("https://www.one.example");
  sixth_same_label.push_back("https://www.two.example");  // a known label past the limit: kept

  struct Case {
    const char* name;
    const char* caller;
    std::shared_ptr<FakeRelatedOrigins> fetcher;
    std::expected<std::string, Kind> expected;
  };
  // Each caller is outside example.com, so every row goes through the fetcher. Listed entries are
  // compared by normalised host alone, which is why another scheme, port or path still matches.
  // The http row lists the caller and so reaches the scheme check at the end. In the intranet row
  // the listed entry is skipped for want of a label, and the caller then fails for the same
  // reason.
  const Case kCases[] = {
      {"caller listed, fetched URL final", "https://shop.example.org", listing({"https://shop.example.org"}),
       "example.com"},
      {"other scheme and port listed", "https://shop.example.org", listing({"http://shop.example.org:8080/a"}),
       "example.com"},
      {"caller listed, case and IDN forms", "https://xn--bcher-kva.example.org",
       listing({"https://BÜCHER.example.org"}), "example.com"},
      {"only another host of the caller's label", "https://shop.example.org", listing({"https://www.example.org"}),
       std::unexpected(Kind::OriginRpMissmatch)},
      {"nothing listed", "https://shop.example.org", listing({"not a url", "https://127.0.0.1"}),
       std::unexpected(Kind::OriginRpMissmatch)},
      {"caller's label sixth", "https://shop.example.org", listing(caller_sixth), std::unexpected(Kind::OriginRpMissmatch)},
      {"caller's label first", "https://shop.example.org", listing(caller_first), "example.com"},
      {"known label after the limit", "https://www.two.example", listing(sixth_same_label), "example.com"},
      {"final URL on another domain", "https://shop.example.org",
       listing({"https://shop.example.org"}, "https://cdn.example.net/webauthn"), std::unexpected(Kind::RedirectError)},
      {"final URL on a subdomain", "https://shop.example.org",
       listing({"https://shop.example.org"}, "https://www.example.com/.well-known/webauthn"), "example.com"},
      {"unreadable final URL stands for the fetched one", "https://shop.example.org",
       listing({"https://shop.example.org"}, "::"), "example.com"},
      {"fetch fails", "https://shop.example.org", std::make_shared<FakeRelatedOrigins>(std::nullopt),
       std::unexpected(Kind::FetcherError)},
      {"caller over http", "http://shop.example.org", listing({"https://shop.example.org"}),
       std::unexpected(Kind::UnprotectedOrigin)},
      {"caller without a registrable domain", "https://intranet", listing({"https://intranet"}),
       std::unexpected(Kind::InvalidRpId)},
  };
  for (const Case& c : kCases) {
    // The table keeps its own reference to the fetcher, so the recorded URLs can still be read
    // after the call.
    auto r = verify(web(c.caller), "example.com", c.fetcher);
    if (c.expected) {
      EXPECT_EQ(r, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().kind, c.expected.error()) << c.name;
    }
    // Checked for failing rows too: one request, to the identifier's domain and not the caller's.
    EXPECT_EQ(c.fetcher->urls, std::vector<std::string>{"https://example.com/.well-known/webauthn"}) << c.name;
  }

  // The fetch names the serialised host; the final URL is then compared with the identifier as
  // given, byte for byte, so an identifier in capitals does not match it.
  auto upper = listing({"https://shop.example.org"});
  EXPECT_EQ(verify(web("https://shop.example.org"), "EXAMPLE.com", upper).error().kind, Kind::RedirectError);
  EXPECT_EQ(upper->urls, std::vector<std::string>{"https://example.com/.well-known/webauthn"});

  // The caller's domain does not match "com", so this does enter the related-origins check and
  // stops at its first step.
  auto never = listing({});
  EXPECT_EQ(verify(web("https://shop.example.org"), "com", never).error().kind, Kind::InvalidRpId);
  EXPECT_TRUE(never->urls.empty()) << "the identifier rule runs before any fetch";
}

TEST(CheckAssetLinks, RecordChecks) {
  const std::vector<std::uint8_t> fingerprint(32, 0xAB);
  struct Case {
    AndroidAppOrigin app;
    const char* error;  // nullptr: accepted
  };
  // The row with the empty name also has a 20-byte fingerprint, which pins the name check as the
  // earlier one. In the last three rows the identifier shifts the URL: "example.com/app" puts /app
  // before the expected path, while "?x" and "#x" pull that path into the query or the fragment.
  const Case kCases[] = {
      {{"com.example.app", fingerprint, "example.com"}, nullptr},
      {{"", std::vector<std::uint8_t>(20, 1), "example.com"}, "Android app package name is empty"},
      {{"com.example.app", std::vector<std::uint8_t>(20, 1), "example.com"},
       "Android app certificate fingerprint must be 32 bytes, got 20"},
      {{"com.example.app", fingerprint, "exa mple.com"}, "Invalid rp id for Android app origin: Invalid URL"},
      {{"com.example.app", fingerprint, "example.com/app"}, "Invalid Android app origin: InvalidAssetLinkUrl"},
      {{"com.example.app", fingerprint, "example.com?x"}, "Invalid Android app origin: InvalidAssetLinkUrl"},
      {{"com.example.app", fingerprint, "example.com#x"}, "Invalid Android app origin: InvalidAssetLinkUrl"},
  };
  for (const Case& c : kCases) {
    auto r = check_asset_links(c.app);
    if (c.error == nullptr) {
      // The streamed error text is evaluated only when the assertion fails, so error() is not read
      // on a good result.
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(r->host, "example.com");
      EXPECT_EQ(r->asset_link_url.href(), "https://example.com/.well-known/assetlinks.json");
      continue;
    }
    ASSERT_FALSE(r) << c.app.rp_id;
    // Compares the whole error, message included, so a reworded message fails here.
    EXPECT_EQ(r.error(), PasskeyError::invalid_uri(c.error));
  }
}

TEST(VerifyRpId, AndroidAppOrigins) {
  // The record must pass check_asset_links, as the result is dereferenced unchecked. "com" and
  // "localhost" do pass, leaving their refusal to verify_rp_id.
  const auto app = [](const char* rp_id) {
    return Origin(*check_asset_links(AndroidAppOrigin{"com.example.app", std::vector<std::uint8_t>(32, 1), rp_id}));
  };
  EXPECT_EQ(verify(app("login.example.com"), "example.com"), "example.com");
  EXPECT_EQ(verify(app("example.com"), std::nullopt), "example.com");
  // An identifier below the app's host is a mismatch straight away, where the same pair for a web
  // origin would go on to the fetcher.
  EXPECT_EQ(verify(app("example.com"), "login.example.com").error().kind, Kind::OriginRpMissmatch);
  EXPECT_EQ(verify(app("com"), std::nullopt).error().kind, Kind::InvalidRpId);
  EXPECT_EQ(verify(app("localhost"), std::nullopt).error().kind, Kind::InvalidRpId) << "no localhost rule for apps";
}

TEST(ClientDataOrigin, Forms) {
  EXPECT_EQ(client_data_origin(web("https://example.com")), "https://example.com");
  // The run of slashes at the end goes, and those inside the path stay.
  EXPECT_EQ(client_data_origin(web("https://example.com/a/b//")), "https://example.com/a/b");
  EXPECT_EQ(client_data_origin(web("https://example.com:8443/a?q")), "https://example.com:8443/a?q");
  AppOrigin app = *check_asset_links(AndroidAppOrigin{"p", std::vector<std::uint8_t>(32, 0xFF), "example.com"});
  const std::string origin = client_data_origin(app);
  // 32 bytes of 0xFF are 256 one bits. The first 252 make 42 groups of six, each 63 or '_'; the
  // last four are filled up with two zeros to 111100, which is 60 or '8'. That gives 43 characters
  // with no '=' padding.
  EXPECT_EQ(origin, "android:apk-key-hash:" + std::string(42, '_') + "8");
  EXPECT_EQ(origin.size() - std::string("android:apk-key-hash:").size(), 43u);
}

}  // namespace
}  // namespace passkey
