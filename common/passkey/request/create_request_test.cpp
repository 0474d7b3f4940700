/*
 * Tests how creation requests are read, from text that is valid as it stands to text that needs a
 * site's fix-up or the general normalisation. Most tests call the detail function, whose failure
 * is the reader's plain reason; the last one checks the public functions and their error type.
 * Requests are put together from JSON fragments, so a test can spoil one member and leave the
 * others valid. Sites come from the shared list, and an unlisted host shows where a fix-up must
 * not apply.
 */
#include "common/passkey/request/create_request.h"

#include <gtest/gtest.h>

#include <string>

#include "common/passkey/request/listed_sites.h"

namespace passkey {
namespace {

// A creation request with the given pieces; each argument is a JSON fragment.
std::string request(const std::string& rp = R"({"id":"example.com","name":"Example"})",
                    const std::string& user = R"({"id":"AQI","name":"ann","displayName":"Ann"})",
                    const std::string& challenge = R"("AAEC")",
                    const std::string& params = R"([{"type":"public-key","alg":-7}])",
                    const std::string& extra = "") {
  // The fragments are pasted in unchanged, so a text value needs its own quotes and `extra` must
  // start with a comma.
  return R"({"rp":)" + rp + R"(,"user":)" + user + R"(,"challenge":)" + challenge + R"(,"pubKeyCredParams":)" +
         params + extra + "}";
}

std::string site(std::string_view fragment) {
  std::string host(fragment);
  if (host.ends_with('.')) host += "com";
  return "https://" + host + "/";
}

std::vector<std::int64_t> algs(const CreationOptions& o) {
  std::vector<std::int64_t> out;
  for (const auto& p : o.pub_key_cred_params) out.push_back(p.alg);
  return out;
}

TEST(FixCreateRequest, StrictRequestIsReturnedAsRead) {
  // A strict request is not touched even on a listed site and with an escaped equals sign.
  const std::string text = request(R"({"name":"A\u003dB"})");
  auto o = detail::fix_create_request_text(text, site(kListedSites.mail_provider));
  ASSERT_TRUE(o) << o.error();
  // The JSON reader itself decodes the escape, so no fixer is needed for it.
  EXPECT_EQ(o->rp.name, "A=B");
  EXPECT_FALSE(o->rp.id);
  // The default pair only replaces an empty list; a list with one algorithm does not gain a
  // second.
  EXPECT_EQ(algs(*o), (std::vector<std::int64_t>{-7}));
}

TEST(FixCreateRequest, EmptyParametersBecomeTheDefaultPair) {
  // Empty texts for the identifier, the names and the challenge are valid, so the defaults are
  // added right after the first strict reading.
  auto o = detail::fix_create_request_text(
      request(R"({"name":"a"})", R"({"id":"","name":"","displayName":""})", R"("")", "[]"), std::nullopt);
  ASSERT_TRUE(o) << o.error();
  ASSERT_EQ(o->pub_key_cred_params.size(), 2u);
  // The order is part of the result: ES256 (-7) has to come before RS256 (-257).
  EXPECT_EQ(o->pub_key_cred_params[0], (CredentialParameters{"public-key", -7}));
  EXPECT_EQ(o->pub_key_cred_params[1], (CredentialParameters{"public-key", -257}));
}

TEST(FixCreateRequest, SiteFixUps) {
  const std::string user = R"({"id":"AQI","name":"ann","displayName":"Ann"})";
  const std::string rp = R"({"id":"example.com","name":"Example"})";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> site;
    // Whether the request can be read in the end; the resulting values are checked in the next
    // test.
    bool reads;
  };
  const std::string fraction = request(rp, user, R"("AAEC")", R"([{"type":"public-key","alg":-7}])", R"(,"timeout":60000.5)");
  const std::string text_algs =
      request(rp, user, R"("AAEC")", R"([{"type":"public-key","alg":"-7"},{"type":"public-key","alg":1.5}])");
  const std::string rrk_text = request(rp, user, R"("AAEC")", R"([])", R"(,"authenticatorSelection":{"requireResidentKey":"true"})");
  const std::string byte_object = request(rp, user, R"({"0":1,"1":255})", "[]", R"(,"extensions":{})");
  const std::string null_display = request(rp, R"({"id":"AQI","name":"ann","displayName":null})");
  // The same text is tried on its listed site and on another one, so a difference in outcome can
  // come only from the site. The cases that read on an unlisted site cover repairs that apply
  // everywhere.
  const Case kCases[] = {
      {"payment fraction timeout", fraction, site(kListedSites.payment), true},
      {"fraction timeout elsewhere", fraction, site("other.example"), false},
      {"marketplace text algorithms", text_algs, site(kListedSites.marketplace), true},
      {"text algorithm elsewhere", text_algs, site("other.example"), false},
      {"requireResidentKey text from any site", rrk_text, site("other.example"), true},
      {"identity provider byte object", byte_object, site(kListedSites.identity_provider), true},
      {"byte object elsewhere", byte_object, site("other.example"), false},
      // The normalisation turns a null displayName into the text "null".
      {"null display name anywhere", null_display, site("other.example"), true},
  };
  for (const Case& c : kCases) {
    std::optional<std::string_view> s;
    // The view points into the case's own string, which lives as long as the table, so it stays
    // valid during the call.
    if (c.site) s = *c.site;
    auto o = detail::fix_create_request_text(c.text, s);
    EXPECT_EQ(o.has_value(), c.reads) << c.name << ": " << (o ? "" : o.error());
  }
}

TEST(FixCreateRequest, FixedValues) {
  const std::string user = R"({"id":"AQI","name":"ann","displayName":"Ann"})";
  auto timeout = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"("")", "[]", R"(,"timeout":60000.5)"), site(kListedSites.payment));
  ASSERT_TRUE(timeout) << timeout.error();
  // The fraction is cut off: 60000.5 is read as 60000.
  EXPECT_EQ(timeout->timeout, 60000u);

  auto market = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"("")",
              R"([{"type":"public-key","alg":"-7"},{"type":"public-key","alg":"+257"},{"type":"public-key","alg":2.5},{"type":"public-key","alg":-1}])"),
      site(kListedSites.marketplace));
  ASSERT_TRUE(market) << market.error();
  // The texts "-7" and "+257" become numbers, sign included, while the entries with 2.5 and -1 are
  // dropped. The remaining ones keep their order.
  EXPECT_EQ(algs(*market), (std::vector<std::int64_t>{-7, 257}));

  auto none_left = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"("")", R"([{"type":"public-key","alg":"x"}])"), site(kListedSites.marketplace));
  ASSERT_TRUE(none_left) << none_left.error();
  // The only entry cannot be converted, which leaves an empty list, and that in turn receives the
  // default pair.
  EXPECT_EQ(algs(*none_left), (std::vector<std::int64_t>{-7, -257}));

  auto rrk = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"("")", "[]", R"(,"authenticatorSelection":{"requireResidentKey":"false"})"),
      std::nullopt);
  ASSERT_TRUE(rrk) << rrk.error();
  // The text "false" must end as the boolean false; no site is given, so this holds for any
  // caller.
  EXPECT_FALSE(rrk->authenticator_selection->require_resident_key);

  auto rrk_null = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"("")", "[]", R"(,"authenticatorSelection":{"requireResidentKey":null})"),
      std::nullopt);
  ASSERT_TRUE(rrk_null) << rrk_null.error();
  // A null ends as false, the value fill_required_nulls gives to this member.
  EXPECT_FALSE(rrk_null->authenticator_selection->require_resident_key);

  auto display_null = detail::fix_create_request_text(
      request(R"({"name":"a"})", R"({"id":"AQI","name":"ann","displayName":"null"})", R"("")", "[]",
              R"(,"authenticatorSelection":{"requireResidentKey":"true"})"),
      std::nullopt);
  ASSERT_TRUE(display_null) << display_null.error();
  // The text "true" for requireResidentKey makes the strict reading fail and so brings the
  // normalisation into play. There the display name "null" first turns into a null and is then
  // filled with the text "null" again, so it ends as it began.
  EXPECT_EQ(display_null->user.display_name, "null");
  EXPECT_TRUE(display_null->authenticator_selection->require_resident_key);

  auto bytes = detail::fix_create_request_text(
      request(R"({"name":"a"})", user, R"({"0":1,"1":255})", "[]", R"(,"extensions":{"credProps":true})"),
      site(kListedSites.identity_provider));
  ASSERT_TRUE(bytes) << bytes.error();
  // The object's members "0" and "1" become the bytes at those positions, 01 and FF.
  EXPECT_EQ(bytes->challenge, (Bytes{1, 255}));
  EXPECT_EQ(bytes->extensions->cred_props, true);
}

TEST(FixCreateRequest, MailProviderGetsItsNames) {
  auto o = detail::fix_create_request_text(
      R"({"rp":{"id":"login.example"},"user":{"id":"AQI","name":"ann","displayName":null},"challenge":"","pubKeyCredParams":[]})",
      site(kListedSites.mail_provider));
  ASSERT_TRUE(o) << o.error();
  // The request has no relying-party name, and the site's fix-up supplies one.
  EXPECT_EQ(o->rp.name, kListedSites.mail_provider_short);
  // The null display name takes the user's name "ann". It would be "null" if the general filling
  // had come first, so this also checks that site fixers run before the normalisation.
  EXPECT_EQ(o->user.display_name, "ann");

  auto elsewhere = detail::fix_create_request_text(
      R"({"rp":{"id":")" + std::string(kListedSites.mail_provider_short) +
          R"("},"user":{"id":"AQI","name":"ann","displayName":"Ann"},"challenge":"","pubKeyCredParams":[]})",
      site("other.example"));
  // The provider's short name stands in the identifier here, yet the fix-up goes by the calling
  // site, so the missing name still makes the reading fail.
  EXPECT_FALSE(elsewhere) << "a page on another site gets no relying-party name";
}

TEST(FixCreateRequest, FailureReportsTheLastStrictRead) {
  // The text breaks off after the colon, so it cannot be parsed as JSON at any stage and the
  // reason is a syntax error.
  auto not_json = detail::fix_create_request_text("{\"rp\":", std::nullopt);
  ASSERT_FALSE(not_json);
  EXPECT_NE(not_json.error().find("syntax error"), std::string::npos) << not_json.error();

  // The escaped equals sign is undone before the last reading, whose reason is reported.
  auto missing = detail::fix_create_request_text(R"({"rp":{"name":"a\u003d"},"user":{}})", std::nullopt);
  ASSERT_FALSE(missing);
  // The relying party is complete, so the reader gets as far as the empty user object and names
  // its missing identifier.
  EXPECT_NE(missing.error().find("missing member \"user.id\""), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace passkey

namespace passkey {
namespace {

TEST(FixCreateRequest, ErrorIsASerializationErrorWithTheReason) {
  // An array is valid JSON, so it passes through the normalisation, which leaves anything but an
  // object without null filling, and the strict reader then refuses it.
  auto o = fix_create_request("[]", std::nullopt);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().kind, PasskeyError::Kind::SerializationError);
  // Only the start is compared, which leaves the reader free to add detail after its reason.
  EXPECT_TRUE(o.error().text.starts_with("Error parsing request: \"(root)\": expected an object")) << o.error().text;
  // fix_create_request would give this same text the default pair.
  auto strict = parse_creation_options(R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[]})");
  ASSERT_TRUE(strict);
  EXPECT_TRUE(strict->pub_key_cred_params.empty()) << "the strict reading alone keeps the list as read";
}

}  // namespace
}  // namespace passkey
