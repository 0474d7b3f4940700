// The CXP exporter and importer end to end: what the exporter answers and in which order it
// refuses, and the importer's checks on crafted responses sealed to a real pending state.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/compression/deflate.h"
#include "common/cxf/cxp.h"
#include "common/cxf/import.h"
#include "common/cxf/test_support.h"
#include "common/encoding/base64.h"

namespace cxp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;
using T = CxpCredentialType;
using cxf::testing::entry;
using cxf::testing::item;

// Borrows the bytes, it copies nothing. A temporary string passed here, such as the result of
// craft, lives only to the end of the full expression, so the span must be used within that same
// call.
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Builds the whole expected error, so that the tables compare case and text together; a changed
// message fails a test as much as a changed case does.
CxpError error(CxpError::Case value, std::string text) { return CxpError{value, std::move(text)}; }

// A vault with one item of every kind (an SSH key item whose key cannot be read: its warning is
// the CXF export's).
cxf::CxfExportInput every_kind() {
  models::LoginItem login;
  login.username = "ann";
  login.password = "hunter2";
  login.urls = {"https://example.com/login"};
  models::CreditCardItem card;
  card.cardholderName = "Ann";
  card.number = "4111111111111111";
  models::IdentityItem identity;
  identity.firstName = "Ann";
  identity.lastName = "Lee";
  identity.city = "Oslo";
  // The key text cannot be read, so sshKey is absent from the sent types expected below and the
  // exporter adds a fourth warning titled "SSH". The item itself still counts among the five that
  // arrive.
  models::SshKeyItem ssh;
  ssh.privateKey = "not a key";
  models::WifiItem wifi;
  wifi.ssid = "home";
  wifi.password = "secret";
  models::CustomItem custom;
  custom.sections.push_back({"Section", {cxf::testing::text_field("a", "b")}});
  // Order and titles both matter to the tests: the exclusion warnings are expected as Alias,
  // Wi-Fi, Custom, in vault order, and the importer test removes the same three items by title.
  return cxf::testing::input({
      entry(item("A note", models::NoteItem{}, "note text", "uuid-note")),
      entry(item("Login", login, "", "uuid-login")),
      entry(item("Alias", models::AliasItem{}, "", "uuid-alias")),
      entry(item("Card", card, "", "uuid-card")),
      entry(item("Identity", identity, "", "uuid-identity")),
      entry(item("SSH", ssh, "a note", "uuid-ssh")),
      entry(item("Wi-Fi", wifi, "", "uuid-wifi")),
      entry(item("Custom", custom, "", "uuid-custom")),
  });
}

// Warnings are compared as whole values, so this text has to match the exporter's character for
// character.
CxfWarning excluded(std::string title) {
  return {std::move(title), "This item type cannot be represented by the CXP protocol and was excluded from the export",
          cxf::CxfWarningKind::unsupportedCredential};
}

// The default request has an empty type list, which has to reach the exporter as no restriction:
// tests using it get six types back, while a "credentialTypes" written as [] would admit none.
ImporterState new_state(const CxpExportRequest& request = {"Importer", {}}) {
  auto made = create_export_request(request);
  // Throws because the gtest ASSERT macros return without a value and so cannot be used in a
  // function that returns one. The exception fails the calling test.
  if (!made) throw std::runtime_error(made.error().text);
  return std::move(made->first);
}

// process_export_response consumes its state, so a test that opens several answers to one request,
// or one answer several times, hands over a copy and keeps the original.
ImporterState copy(const ImporterState& s) {
  return {hpke::KeyPair{s.key_pair.private_key, s.key_pair.public_key}, s.importer_name, s.request_text};
}

// A response to `state` sealing `plaintext`, with the members the cases change.
struct Crafted {
  int version = 0;
  // The number written to the wire. craft seals with ChaCha20-Poly1305 for any value but 1 and 2,
  // so 65535 gives a sound ciphertext under an AEAD number that the importer refuses.
  int aead = 3;
  std::optional<Json> key;  // the real encapsulated key's JWK when unset
  // Leaves the "key" member out and wins over key. To write the member with the value null, set
  // key to Json(nullptr) instead; the importer must treat both alike.
  bool no_key = false;
  std::string archive = "deflate";
  std::string exporter = "Exporter";
  // Flips one bit of the ciphertext after sealing, so the message still parses and the failure
  // comes from authentication.
  bool damage = false;
  // Appended to the encoded payload as it stands, to check that the importer also reads padded
  // base64url.
  std::string padding;
};

// Lets a table row state only the members that differ from a valid response, as a single
// expression.
template <class F>
Crafted with(F&& change) {
  Crafted c;
  change(c);
  return c;
}

std::string craft(const ImporterState& state, std::span<const std::uint8_t> plaintext, const Crafted& c = {}) {
  const hpke::Aead aead = c.aead == 1 ? hpke::Aead::Aes128Gcm : c.aead == 2 ? hpke::Aead::Aes256Gcm : hpke::Aead::ChaCha20Poly1305;
  // Info and additional data are the two values the importer uses from its own state. If either
  // differed here, every crafted answer would fail to open and the later checks would never be
  // reached.
  auto sealed = hpke::seal(aead, state.key_pair.public_key, span_of(state.importer_name), span_of(state.request_text),
                           plaintext);
  if (!sealed) throw std::runtime_error("seal");
  // Index 0 exists even for an empty plaintext, because the AEAD tag is part of the ciphertext.
  if (c.damage) sealed->ciphertext[0] ^= 1;
  Json hpke_set = {{"mode", "base"}, {"kem", 32}, {"kdf", 1}, {"aead", c.aead}};
  if (!c.no_key) {
    // A replacement key changes only what the message says. The ciphertext stays sealed under the
    // real encapsulated key, so a well-formed but different key gets as far as the open step and
    // fails there.
    hpke_set["key"] = c.key ? *c.key : Json{{"kty", "OKP"}, {"crv", "X25519"}, {"x", encoding::base64url_encode(sealed->enc)}};
  }
  return Json{{"version", c.version},
              {"hpke", hpke_set},
              {"exporter", c.exporter},
              {"payload", encoding::base64url_encode(sealed->ciphertext) + c.padding},
              {"archive", c.archive}}
      .dump();
}

// Raw deflate, without a zlib header or checksum. The result is an owned copy that the cases can
// extend or cut short.
Bytes deflated(std::string_view text) {
  auto d = compression::deflate_raw(span_of(text));
  if (!d) throw std::runtime_error(d.error());
  return Bytes(d->begin(), d->end());
}

// A small payload that the CXF import accepts, 106 bytes long. The size tests append spaces to it,
// which JSON allows after the closing brace, so only the length changes and not the meaning.
const std::string kEmptyPayload =
    R"({"version":{"major":1,"minor":0},"exporterRpId":"x","exporterDisplayName":"X","timestamp":0,"accounts":[]})";

// ---- exporter ----

TEST(CxpExporter, Summaries) {
  // The types fragment must bring its own trailing comma, or be empty to leave the member out. The
  // empty "hpke" and "archive" lists show that a summary needs no usable suite or archive
  // algorithm.
  const auto request = [](std::string types, int version = 0) {
    return R"({"version":)" + std::to_string(version) +
           R"(,"hpke":[],"importer":"Imp",)" + types + R"("mode":"direct","archive":[]})";
  };
  struct Case {
    const char* name;
    std::string text;
    CxpExportRequestSummary summary;
  };
  // The twelve types of the unrestricted rows are all fourteen except file and itemReference,
  // which have no CXF kind. In the row with repeats, "nope" disappears, file stays among the
  // requested types but is not exportable, and the second ssh-key is kept only in the requested
  // list.
  const Case kCases[] = {
      {"no credentialTypes", request(""),
       {"Imp",
        {},
        {T::basicAuth, T::passkey, T::totp, T::note, T::address, T::creditCard, T::driverLicense, T::identityDocument,
         T::passport, T::personName, T::sshKey, T::apiKey},
        true}},
      {"null credentialTypes", request(R"("credentialTypes":null,)"),
       {"Imp",
        {},
        {T::basicAuth, T::passkey, T::totp, T::note, T::address, T::creditCard, T::driverLicense, T::identityDocument,
         T::passport, T::personName, T::sshKey, T::apiKey},
        true}},
      {"empty credentialTypes", request(R"("credentialTypes":[],)"), {"Imp", {}, {}, false}},
      {"repeats, file and unknown texts", request(R"("credentialTypes":["ssh-key","file","basic-auth","nope","ssh-key"],)"),
       {"Imp", {T::sshKey, T::file, T::basicAuth, T::sshKey}, {T::basicAuth, T::sshKey}, false}},
      {"version 3 is summarised", request(R"("credentialTypes":["passkey"],)", 3), {"Imp", {T::passkey}, {T::passkey}, false}},
  };
  for (const Case& c : kCases) {
    const auto summary = summarize_export_request(c.text);
    // The streamed part of a gtest assertion is evaluated only when the assertion fails, so
    // error() is not called on a result that holds a value.
    ASSERT_TRUE(summary) << c.name << ": " << summary.error().text;
    EXPECT_EQ(*summary, c.summary) << c.name;
  }
  const auto bad = summarize_export_request(R"({"importer":"Imp"})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().value, CxpError::DeserializationError);
}

// The first failure in the exporter's order of steps wins.
TEST(CxpExporter, RefusalsInOrder) {
  // Each base64url character carries 6 bits: 43 characters give 258 bits, which is 32 bytes and 2
  // spare bits. The 42 characters of the short-key row give 252 bits, so 31 bytes.
  const std::string x = std::string(43, 'A');
  // An empty key argument leaves the member out, while the text null writes it as JSON null; the
  // "no usable set" row needs both forms.
  const auto set = [&](int aead, std::string key) {
    return R"({"mode":"base","kem":32,"kdf":1,"aead":)" + std::to_string(aead) + (key.empty() ? "" : ",\"key\":" + key) + "}";
  };
  const std::string good_key = R"({"kty":"OKP","crv":"X25519","x":")" + x + R"("})";
  const auto request = [&](std::string sets, std::string archive = R"(["deflate"])", int version = 0) {
    return R"({"version":)" + std::to_string(version) + R"(,"hpke":[)" + sets + R"(],"importer":"Imp","mode":"direct","archive":)" +
           archive + "}";
  };
  struct Case {
    const char* name;
    std::string request;
    CxpError error;
  };
  // Several rows break a later step as well, which is what fixes the order. "version 3" and "no
  // usable set" also offer only zstd, yet the version and the suite are reported. The three sets
  // of "no usable set" fail for different reasons: AEAD 65535, no key, and a null key. The last
  // row passes the checks of key type, curve and length and fails only at sealing.
  const Case kCases[] = {
      {"not a request", "{}", error(CxpError::DeserializationError, "invalid CXP export request: missing field `version` at line 1, column 2")},
      {"version 3", request(set(3, good_key), R"(["zstd"])", 3),
       error(CxpError::UnsupportedHpkeParameters, "unsupported CXP export request version")},
      {"no usable set", request(set(65535, good_key) + "," + set(3, "") + "," + set(1, "null"), R"(["zstd"])"),
       error(CxpError::UnsupportedHpkeParameters, "no supported HPKE parameters offered by the peer")},
      {"no deflate", request(set(3, good_key), R"(["zstd","Deflate"])"),
       error(CxpError::UnsupportedArchiveAlgorithm, "no supported archive algorithm was offered")},
      {"EC key, after the export", request(set(3, R"({"kty":"EC"})")),
       error(CxpError::UnsupportedHpkeParameters, "expected an OKP JWK key for the X25519 HPKE KEM")},
      {"Ed25519 key", request(set(3, R"({"kty":"OKP","crv":"Ed25519","x":")" + x + R"("})")),
       error(CxpError::UnsupportedHpkeParameters, "expected an X25519 OKP curve")},
      {"31-byte key", request(set(3, R"({"kty":"OKP","crv":"X25519","x":")" + std::string(42, 'A') + R"("})")),
       error(CxpError::UnsupportedHpkeParameters,
             "invalid HPKE public key: Incorrect input length. Expected 32 bytes. Got 31.")},
      {"all-zero key", request(set(3, good_key)), error(CxpError::EncryptionError, "HPKE seal failed: X25519 key agreement failed")},
  };
  for (const Case& c : kCases) {
    const auto response = create_export_response(c.request, every_kind());
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error(), c.error) << c.name;
  }

  // The CXF export's own error, unchanged.
  auto bad_name = every_kind();
  // The byte 0xff cannot occur in UTF-8, so the CXF export refuses the name. The request is a real
  // one, so that nothing before the export fails.
  bad_name.exporterDisplayName = "\xff";
  const auto state = new_state();
  const auto response = create_export_response(state.request_text, bad_name);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().value, CxpError::SerializationError);
  // The expected text is taken from the CXF export itself, so this test holds when that wording
  // changes and fails when the exporter rewrites it.
  const auto cxf_error = cxf::exporting::export_payload(bad_name);
  ASSERT_FALSE(cxf_error);
  EXPECT_EQ(response.error().text, cxf_error.error().message());
}

TEST(CxpExporter, FirstUsableSetDecidesAndTheResponseIsLaidOut) {
  const auto state = new_state();
  const std::string x = encoding::base64url_encode(state.key_pair.public_key);
  // The first set names a supported suite but has no key, so the exporter must pass over it and
  // take the second, with AEAD 2. Likewise zstd stands before deflate and must not stop deflate
  // from being found.
  const std::string request = R"({"version":0,"hpke":[{"mode":"base","kem":32,"kdf":1,"aead":3},)"
                              R"({"mode":"base","kem":32,"kdf":1,"aead":2,"key":{"kty":"OKP","crv":"X25519","x":")" +
                              x + R"("}}],"importer":"Importer","mode":"self","archive":["zstd","deflate"]})";
  const auto response = create_export_response(request, every_kind());
  ASSERT_TRUE(response) << response.error().text;
  const std::string text(response->response.begin(), response->response.end());
  // Compared as text because parsing would hide the member order, which is part of what is checked
  // here.
  EXPECT_TRUE(text.starts_with(R"({"version":0,"hpke":{"mode":"base","kem":32,"kdf":1,"aead":2,"key":{"kty":"OKP","crv":"X25519","x":")"))
      << text.substr(0, 120);
  const auto read = parse_export_response(response->response);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->exporter, "Kelto");
  EXPECT_EQ(read->archive, "deflate");
  EXPECT_EQ(read->hpke.aead, 2);
  // Covers both base64url values of the message, the key and the payload, since nothing else in it
  // holds an equals sign.
  EXPECT_EQ(text.find('='), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"(","archive":"deflate"})"));

  // The same state opens it: the AAD is the request text the exporter was given.
  ImporterState same{hpke::KeyPair{state.key_pair.private_key, state.key_pair.public_key}, "Importer", request};
  const auto imported = process_export_response(std::move(same), response->response);
  ASSERT_TRUE(imported) << imported.error().text;
}

TEST(CxpExporter, ItemsCxpCannotCarryAreLeftOutFirst) {
  const auto state = new_state();
  const auto response = create_export_response(state.request_text, every_kind());
  ASSERT_TRUE(response) << response.error().text;
  // An ASSERT, so that the test stops before the indexing below could run past the end of the
  // list.
  ASSERT_GE(response->warnings.size(), 3u);
  EXPECT_EQ(response->warnings[0], excluded("Alias"));
  EXPECT_EQ(response->warnings[1], excluded("Wi-Fi"));
  EXPECT_EQ(response->warnings[2], excluded("Custom"));
  // Then the CXF export's own, for the unreadable SSH key.
  ASSERT_EQ(response->warnings.size(), 4u);
  EXPECT_EQ(response->warnings[3].itemTitle, "SSH");
  // Lists what was really sent and not what the request allowed: passkey, totp and others were
  // permitted, but no item supplied them, and the unreadable SSH key drops out too.
  EXPECT_EQ(response->sentCredentialTypes,
            (std::vector<T>{T::basicAuth, T::note, T::address, T::creditCard, T::identityDocument, T::personName}));

  // An empty title stays a present, empty one; a vault emptied of its items stays.
  models::WifiItem wifi;
  const auto only_wifi = cxf::testing::input({entry(item("", wifi))});
  const auto emptied = create_export_response(state.request_text, only_wifi);
  ASSERT_TRUE(emptied) << emptied.error().text;
  EXPECT_EQ(emptied->warnings, (std::vector<CxfWarning>{excluded("")}));
  EXPECT_TRUE(emptied->sentCredentialTypes.empty());
  // Sealing and opening also have to work when no item is left, and the vault must come back as an
  // empty one instead of vanishing.
  const auto imported = process_export_response(copy(state), emptied->response);
  ASSERT_TRUE(imported) << imported.error().text;
  ASSERT_EQ(imported->vaults.size(), 1u);
  EXPECT_EQ(imported->vaults[0].vault->name, "Personal");
  EXPECT_TRUE(imported->vaults[0].items.empty());
}

TEST(CxpExporter, RestrictedToTheRequestedKinds) {
  // file has no CXF kind, so it adds nothing to the restriction and causes no failure; basicAuth
  // alone decides, and only the login gets through.
  const auto state = new_state({"Importer", {T::basicAuth, T::file}});
  const auto response = create_export_response(state.request_text, every_kind());
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->sentCredentialTypes, (std::vector<T>{T::basicAuth}));
  const auto imported = process_export_response(copy(state), response->response);
  ASSERT_TRUE(imported) << imported.error().text;
  ASSERT_EQ(imported->vaults.size(), 1u);
  ASSERT_EQ(imported->vaults[0].items.size(), 1u);
  EXPECT_EQ(imported->vaults[0].items[0].title, "Login");
}

TEST(CxpExporter, EachAnswerHasItsOwnKey) {
  const auto state = new_state();
  const auto a = create_export_response(state.request_text, every_kind());
  const auto b = create_export_response(state.request_text, every_kind());
  ASSERT_TRUE(a && b);
  const auto ra = parse_export_response(a->response), rb = parse_export_response(b->response);
  ASSERT_TRUE(ra && rb);
  // HPKE draws a new ephemeral key for each seal, so two answers to one request differ in
  // encapsulated key and payload, while the warnings and the sent types must stay the same.
  EXPECT_NE(ra->hpke.key, rb->hpke.key);
  EXPECT_NE(ra->payload, rb->payload);
  EXPECT_EQ(a->warnings, b->warnings);
  EXPECT_EQ(a->sentCredentialTypes, b->sentCredentialTypes);
}

// ---- importer ----

// Everything the exporter sent arrives as the CXF import reads the CXF export of the items CXP
// carries.
TEST(CxpImporter, ImportsWhatTheCxfExportWrites) {
  const auto state = new_state({"Importer", {}});
  const auto response = create_export_response(state.request_text, every_kind());
  ASSERT_TRUE(response) << response.error().text;
  const auto imported = process_export_response(copy(state), response->response);
  ASSERT_TRUE(imported) << imported.error().text;

  // The expected value comes from running the plain CXF export and import over the carried items,
  // without any CXP step. Removing the three excluded items first matches what the exporter does
  // before it exports.
  auto carried = every_kind();
  auto& items = carried.vaults[0].items;
  std::erase_if(items, [](const cxf::ItemWithMetadata& i) {
    return i.item.title == "Alias" || i.item.title == "Wi-Fi" || i.item.title == "Custom";
  });
  const auto exported = cxf::exporting::export_payload(carried);
  ASSERT_TRUE(exported);
  const auto expected = cxf::importing::import_payload(base::view(exported->payload));
  ASSERT_TRUE(expected);
  EXPECT_EQ(*imported, *expected);
  ASSERT_EQ(imported->vaults.size(), 1u);
  // Eight items less the three excluded ones. This guards against both sides of the comparison
  // above being equally empty.
  EXPECT_EQ(imported->vaults[0].items.size(), 5u);
}

TEST(CxpImporter, ChecksInOrder) {
  const auto state = new_state();
  const Bytes good = deflated(kEmptyPayload);
  Bytes trailing = good;
  // One byte after the end of a complete stream. It lies inside the sealed plaintext, so the
  // message opens and only the inflater can object.
  trailing.push_back(0);
  const Bytes truncated(good.begin(), good.end() - 2);
  // The byte 0xc3 starts a two-byte sequence, but 0x28 cannot continue one. The text before it,
  // from the brace to the opening quote of the value, is 12 bytes long, hence the index 12 in the
  // expected message.
  const Bytes not_utf8 = deflated("{\"version\":\"\xc3\x28\"}");
  const Bytes not_cxf = deflated("{}");
  const Bytes stored_raw = {0x01, 0x00, 0x00, 0xff, 0xff};  // an empty stored block: inflates to nothing
  const Json x31 = {{"kty", "OKP"}, {"crv", "X25519"}, {"x", std::string(42, 'A')}};

  struct Case {
    const char* name;
    Bytes plaintext;
    Crafted crafted;
    std::optional<CxpError> error;  // nothing: imported
  };
  // The two archive rows fix an order: with a sound ciphertext "Deflate" is refused by name, but
  // with a damaged one the decryption error wins, so the archive name is checked only after
  // opening. Algorithm names match by exact case. A 31-byte key is a DecryptionError here, whereas
  // the exporter reports the same length as UnsupportedHpkeParameters.
  const Case kCases[] = {
      {"valid", good, {}, std::nullopt},
      {"AES-128-GCM chosen", good, with([&](Crafted& c) { c.aead = 1; }), std::nullopt},
      {"AES-256-GCM chosen", good, with([&](Crafted& c) { c.aead = 2; }), std::nullopt},
      {"empty exporter", good, with([&](Crafted& c) { c.exporter = ""; }), std::nullopt},
      {"padded payload", good, with([&](Crafted& c) { c.padding = "=="; }), std::nullopt},
      {"version 1", good, with([&](Crafted& c) { c.version = 1; }), error(CxpError::UnsupportedHpkeParameters, "unsupported CXP export response version")},
      {"export-only AEAD", good, with([&](Crafted& c) { c.aead = 65535; }), error(CxpError::UnsupportedHpkeParameters, "unsupported HPKE parameters")},
      {"no key", good, with([&](Crafted& c) { c.no_key = true; }),
       error(CxpError::UnsupportedHpkeParameters, "CXP export response is missing the encapsulated key")},
      {"null key", good, with([&](Crafted& c) { c.key = Json(nullptr); }),
       error(CxpError::UnsupportedHpkeParameters, "CXP export response is missing the encapsulated key")},
      {"RSA key", good, with([&](Crafted& c) { c.key = Json{{"kty", "RSA"}}; }),
       error(CxpError::UnsupportedHpkeParameters, "expected an OKP JWK key for the X25519 HPKE KEM")},
      {"Ed25519 key", good, with([&](Crafted& c) { c.key = Json{{"kty", "OKP"}, {"crv", "Ed25519"}, {"x", std::string(43, 'A')}}; }),
       error(CxpError::UnsupportedHpkeParameters, "expected an X25519 OKP curve")},
      {"31-byte key", good, with([&](Crafted& c) { c.key = x31; }),
       error(CxpError::DecryptionError, "invalid HPKE encapsulated key: Incorrect input length. Expected 32 bytes. Got 31.")},
      {"other key", good, with([&](Crafted& c) { c.key = Json{{"kty", "OKP"}, {"crv", "X25519"}, {"x", std::string(42, 'A') + "E"}}; }),
       error(CxpError::DecryptionError, "HPKE open failed: AEAD authentication failed")},
      {"damaged ciphertext", good, with([&](Crafted& c) { c.damage = true; }), error(CxpError::DecryptionError, "HPKE open failed: AEAD authentication failed")},
      {"archive case, opens", good, with([&](Crafted& c) { c.archive = "Deflate"; }),
       error(CxpError::UnsupportedArchiveAlgorithm, "unsupported archive algorithm: Deflate")},
      {"archive case, does not open", good, with([&](Crafted& c) { c.archive = "Deflate"; c.damage = true; }),
       error(CxpError::DecryptionError, "HPKE open failed: AEAD authentication failed")},
      {"trailing data", trailing, {},
       error(CxpError::DecryptionError, "failed to decompress CXP payload: trailing data after the deflate stream")},
      {"truncated stream", truncated, {}, error(CxpError::DecryptionError, "failed to decompress CXP payload: unexpected end of data")},
      {"not a deflate stream", Bytes{0xff, 0xff}, {},
       error(CxpError::DecryptionError, "failed to decompress CXP payload: invalid block type")},
      {"not UTF-8", not_utf8, {},
       error(CxpError::DeserializationError, "decrypted CXP payload was not valid UTF-8: invalid UTF-8 sequence of 1 bytes from index 12")},
  };
  for (const Case& c : kCases) {
    // Every row seals afresh to the same pending state, so the rows do not depend on one another.
    const auto result = process_export_response(copy(state), span_of(craft(state, c.plaintext, c.crafted)));
    if (!c.error) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().text;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    }
  }
  // The CXF import's errors, unchanged, also for a stream that inflates to nothing.
  for (const auto& [plaintext, text] : {std::pair{not_cxf, "{}"}, std::pair{stored_raw, ""}}) {
    const auto result = process_export_response(copy(state), span_of(craft(state, plaintext)));
    ASSERT_FALSE(result) << text;
    // Both texts must be ones that the CXF import refuses, because error() is read from the direct
    // call without a check.
    EXPECT_EQ(result.error(), error(CxpError::DeserializationError, cxf::importing::import_payload(text).error().message()));
  }
}

TEST(CxpImporter, TheRequestTextIsTheAdditionalData) {
  const auto state = new_state();
  const auto response = create_export_response(state.request_text, every_kind());
  ASSERT_TRUE(response);
  // First, middle and last byte, to show that the whole text is bound and not just a part of it.
  for (const std::size_t at : {std::size_t{0}, state.request_text.size() / 2, state.request_text.size() - 1}) {
    ImporterState changed = copy(state);
    // Flips a single bit. The opening brace, 0x7b, becomes 0x5b, a square bracket. The copy is
    // made anew on each pass, so exactly one byte differs each time.
    changed.request_text[at] ^= 0x20;
    const auto result = process_export_response(std::move(changed), response->response);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error(CxpError::DecryptionError, "HPKE open failed: AEAD authentication failed"));
  }
  ImporterState other_name = copy(state);
  // The name enters the key derivation as HPKE info, so even one added space gives another key and
  // the answer does not open.
  other_name.importer_name += " ";
  EXPECT_FALSE(process_export_response(std::move(other_name), response->response));
  // The unchanged state still opens the same answer, which shows that the failures above come from
  // the changes alone.
  EXPECT_TRUE(process_export_response(copy(state), response->response));
}

// A stream of `header` followed by white space up to `size` bytes, deflated piece by piece.
Bytes header_and_spaces(std::string_view header, std::size_t size) {
  z_stream zs{};
  // Negative window bits select raw deflate with a 32 KiB window, the form the importer inflates.
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(1 << 16), result;
  // One block of 1 MiB is fed again and again, so the 256 MiB input is never held in memory as a
  // whole.
  const std::string spaces(1 << 20, ' ');
  std::size_t left = size;
  const auto feed = [&](std::string_view piece, int flush) {
    // zlib declares next_in as a pointer to non-const data by default, but deflate only reads from
    // it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zs.avail_in = static_cast<uInt>(piece.size());
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      // Keeps only the bytes written in this round. A full output buffer means that more may be
      // waiting, so the loop calls deflate again until some room is left over.
      result.insert(result.end(), out.data(), out.data() + (out.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  };
  feed(header, Z_NO_FLUSH);
  left -= header.size();
  while (left > 0) {
    const std::size_t n = std::min(left, spaces.size());
    left -= n;
    // Only the last piece finishes the stream. With the 106-byte header and size 200, a single
    // piece of 94 spaces does so; at 268435456 there are 255 full pieces and a last one of
    // 1048470.
    feed(std::string_view(spaces).substr(0, n), left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&zs);
  return result;
}

TEST(CxpImporter, InflationLimit) {
  const auto state = new_state();
  // A small cap for the edge; the real limit once, just below.
  for (const std::size_t cap : {std::size_t{200}, std::size_t{4096}}) {
    // The limit is inclusive: exactly cap inflated bytes are accepted and one byte more is
    // refused. The compressed form is far smaller than the cap in the 4096 case, so it is the
    // inflated size that counts.
    const auto at_cap = process_export_response(copy(state), span_of(craft(state, header_and_spaces(kEmptyPayload, cap))), cap);
    EXPECT_TRUE(at_cap) << cap << ": " << at_cap.error().text;
    const auto over = process_export_response(copy(state), span_of(craft(state, header_and_spaces(kEmptyPayload, cap + 1))), cap);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), error(CxpError::DecryptionError,
                                  "decompressed CXP payload exceeds the " + std::to_string(cap) + "-byte limit"));
  }
}

TEST(CxpImporter, FullSizeLimit) {
  const auto state = new_state();
  // No limit is passed, so this checks the default value itself. Inflating takes up to 256 MiB of
  // memory, which makes this test much heavier than the others.
  const auto at_limit = process_export_response(copy(state), span_of(craft(state, header_and_spaces(kEmptyPayload, kMaxPayloadSize))));
  EXPECT_TRUE(at_limit) << at_limit.error().text;
  const auto over = process_export_response(copy(state), span_of(craft(state, header_and_spaces(kEmptyPayload, kMaxPayloadSize + 1))));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), error(CxpError::DecryptionError, "decompressed CXP payload exceeds the 268435456-byte limit"));
}

}  // namespace
}  // namespace cxp
