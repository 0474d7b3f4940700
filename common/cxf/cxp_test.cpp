// The CXP wire elements: credential types, HPKE parameter sets, keys, and the two messages as
// written and read.
#include "common/cxf/cxp.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cxp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using T = CxpCredentialType;
using K = CxfCredentialKind;

// Turns text into unsigned bytes for the calls that take binary data. A literal passes through
// `std::string_view`, so it ends at its first NUL, while a `std::string` is copied at its full
// length.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Runs one table through three lookups: type to wire name, wire name to type, and type to
// credential kind. `file` and `itemReference` have no kind, so for them `credential_kind_of` must
// give nothing, not a fallback.
TEST(CxpWire, CredentialTypesTheirWireNamesAndKinds) {
  struct Case {
    T type;
    std::string_view wire;
    std::optional<K> kind;
  };
  const Case kCases[] = {
      {T::basicAuth, "basic-auth", K::basicAuth},
      {T::passkey, "passkey", K::passkey},
      {T::totp, "totp", K::totp},
      {T::note, "note", K::note},
      {T::file, "file", std::nullopt},
      {T::address, "address", K::address},
      {T::creditCard, "credit-card", K::creditCard},
      {T::driverLicense, "driver-license", K::driversLicense},
      {T::itemReference, "item-reference", std::nullopt},
      {T::identityDocument, "identity-document", K::identityDocument},
      {T::passport, "passport", K::passport},
      {T::personName, "person-name", K::personName},
      {T::sshKey, "ssh-key", K::sshKey},
      {T::apiKey, "api-key", K::apiKey},
  };
  // Stops the test as soon as the 14 rows no longer match `kCredentialTypeCount`, so the loop
  // below can't pass with a type left out.
  ASSERT_EQ(std::size(kCases), kCredentialTypeCount);
  for (const Case& c : kCases) {
    EXPECT_EQ(wire_name(c.type), c.wire);
    EXPECT_EQ(credential_type_of(c.wire), c.type) << c.wire;
    EXPECT_EQ(credential_kind_of(c.type), c.kind) << c.wire;
  }
  // The CXF credential's own name, other cases and padding are no wire names.
  for (const std::string_view unknown : {"drivers-license", "Basic-Auth", "passkey ", "", "wifi", "custom-fields"}) {
    // The lookup is exact: "Basic-Auth" fails on case and "passkey " on its trailing space. An
    // unknown name gives an empty optional, which is also how it later appears in a request's type
    // list.
    EXPECT_EQ(credential_type_of(unknown), std::nullopt) << unknown;
  }
}

// A set is supported only as a whole: base mode, KEM 32, KDF 1 and one of three AEAD ids. Each
// rejected row differs from an accepted one in a single value, so a failure points to the check
// that let it through.
TEST(CxpWire, OnlyTheOneSuiteIsSupported) {
  struct Case {
    HpkeMode mode;
    // Plain `int` keeps the rows free of casts. The casts to `std::uint16_t` follow where the set
    // is built, because braces refuse a narrowing conversion from a variable.
    int kem, kdf, aead;
    std::optional<hpke::Aead> expected;
  };
  const Case kCases[] = {
      {HpkeMode::base, 32, 1, 3, hpke::Aead::ChaCha20Poly1305},
      {HpkeMode::base, 32, 1, 1, hpke::Aead::Aes128Gcm},
      {HpkeMode::base, 32, 1, 2, hpke::Aead::Aes256Gcm},
      {HpkeMode::base, 32, 1, 65535, std::nullopt},  // export-only
      {HpkeMode::base, 32, 1, 0, std::nullopt},
      {HpkeMode::base, 32, 1, 4, std::nullopt},
      {HpkeMode::base, 16, 1, 1, std::nullopt},  // P-256
      {HpkeMode::base, 32, 2, 1, std::nullopt},  // HKDF-SHA384
      {HpkeMode::psk, 32, 1, 1, std::nullopt},
      {HpkeMode::auth, 32, 1, 1, std::nullopt},
      {HpkeMode::authPsk, 32, 1, 1, std::nullopt},
      {HpkeMode::unknown, 32, 1, 1, std::nullopt},
  };
  for (const Case& c : kCases) {
    CxpHpkeParameters set{c.mode, static_cast<std::uint16_t>(c.kem), static_cast<std::uint16_t>(c.kdf),
                          static_cast<std::uint16_t>(c.aead), std::nullopt};
    EXPECT_EQ(supported_aead(set), c.expected) << c.kem << "/" << c.kdf << "/" << c.aead;
    // Whatever the key holds.
    set.key = Jwk{Jwk::KeyType::RSA, "", {}};
    // The same answer is expected with an RSA key, although `x25519_public_key_from_jwk` refuses
    // such a key. Choosing the suite and checking the key are separate steps, and a caller needs
    // both.
    EXPECT_EQ(supported_aead(set), c.expected);
  }
}

// The conversion checks the key type first and then the curve name, with a different message for
// each. The EC, RSA and oct rows have an empty curve yet must report the key type, which fixes
// that order.
TEST(CxpWire, PublicKeyFromJwk) {
  // One byte short of the 32 an X25519 key has, so the accepted row also shows that the conversion
  // hands back the bytes without checking their number.
  const Bytes x31(31, 7);
  struct Case {
    const char* name;
    Jwk key;
    // Nothing here means that the conversion must succeed and return `x31` unchanged.
    std::optional<std::string> error;
  };
  const Case kCases[] = {
      {"X25519", Jwk{Jwk::KeyType::OKP, "X25519", x31}, std::nullopt},
      {"Ed25519", Jwk{Jwk::KeyType::OKP, "Ed25519", x31}, "expected an X25519 OKP curve"},
      {"lower-case curve", Jwk{Jwk::KeyType::OKP, "x25519", x31}, "expected an X25519 OKP curve"},
      {"EC", Jwk{Jwk::KeyType::EC, "", {}}, "expected an OKP JWK key for the X25519 HPKE KEM"},
      {"RSA", Jwk{Jwk::KeyType::RSA, "", {}}, "expected an OKP JWK key for the X25519 HPKE KEM"},
      {"oct", Jwk{Jwk::KeyType::oct, "", {}}, "expected an OKP JWK key for the X25519 HPKE KEM"},
  };
  for (const Case& c : kCases) {
    const auto x = x25519_public_key_from_jwk(c.key);
    if (!c.error) {
      ASSERT_TRUE(x) << c.name;
      EXPECT_EQ(*x, x31) << c.name << ": the length is the caller's to check";
    } else {
      ASSERT_FALSE(x) << c.name;
      // Compares code and text together, so a reworded message fails the test as surely as a
      // changed error code does.
      EXPECT_EQ(x.error(), (CxpError{CxpError::UnsupportedHpkeParameters, *c.error})) << c.name;
    }
  }
}

// Follows the two steps that turn a request into a filter: the type list becomes credential kinds,
// then each type is tested against those kinds. A missing list means no limit, while an empty one
// allows nothing; the first two rows keep these apart.
TEST(CxpWire, RequestedKindsAndExportableTypes) {
  // An empty optional is what the reader leaves in the list for a type name it doesn't know. It
  // adds no kind, so the list passkey, unknown, passkey asks for passkeys alone.
  const std::optional<T> unknown;
  struct Case {
    const char* name;
    std::optional<CredentialTypeList> types;
    std::optional<std::vector<K>> kinds;
    std::vector<T> exportable;
  };
  // The 14 types without `file` and `itemReference`. Those two have no credential kind, so they
  // can't be exported even when the request sets no limit.
  const std::vector<T> all_but_two = {T::basicAuth, T::passkey,          T::totp,     T::note,
                                      T::address,   T::creditCard,       T::driverLicense, T::identityDocument,
                                      T::passport,  T::personName,       T::sshKey,   T::apiKey};
  const Case kCases[] = {
      {"no list", std::nullopt, std::nullopt, all_but_two},
      {"empty list", CredentialTypeList{}, std::vector<K>{}, {}},
      {"passkey, unknown, passkey", CredentialTypeList{T::passkey, unknown, T::passkey}, std::vector<K>{K::passkey},
       {T::passkey}},
      {"file and item-reference", CredentialTypeList{T::file, T::itemReference}, std::vector<K>{}, {}},
      {"ssh-key, file, basic-auth, ssh-key", CredentialTypeList{T::sshKey, T::file, T::basicAuth, T::sshKey},
       std::vector<K>{K::sshKey, K::basicAuth}, {T::basicAuth, T::sshKey}},
  };
  for (const Case& c : kCases) {
    const auto kinds = requested_credential_kinds(c.types);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    std::vector<T> exportable;
    // Casting the index relies on the enum values running from 0 without gaps. It also fixes the
    // order of the result: the last row's kinds keep the request's order, sshKey before basicAuth,
    // but its exportable types come out as basicAuth, sshKey.
    for (std::size_t i = 0; i < kCredentialTypeCount; ++i) {
      if (is_exportable_type(kinds, static_cast<T>(i))) exportable.push_back(static_cast<T>(i));
    }
    EXPECT_EQ(exportable, c.exportable) << c.name;
  }
}

// The length is what matters to the expected text: 32 bytes are 256 bits, which unpadded base64url
// writes six at a time as 43 characters.
constexpr std::array<std::uint8_t, 32> kZeroKey{};

// Compares the whole text, so member order, spacing and escaping are all fixed. A change to any of
// them in the writer fails here even if the JSON would still mean the same.
TEST(CxpWire, RequestIsWrittenExactly) {
  // A template for one parameter set. The bare `A` after "aead" marks the place of the number and
  // isn't JSON until `set` replaces it.
  const std::string hpke_set = R"({"mode":"base","kem":32,"kdf":1,"aead":A,"key":{"kty":"OKP","crv":"X25519","x":")" +
                               std::string(43, 'A') + R"("}})";
  // `find` returns the first capital A, which is the mark, because the text before it has none.
  // The A characters of the key come later and stay untouched.
  const auto set = [&](char aead) {
    std::string s = hpke_set;
    s[s.find('A')] = aead;
    return s;
  };
  // The writer offers three sets with the same key, in the order ChaCha20Poly1305 (3), Aes128Gcm
  // (1), Aes256Gcm (2). Reordering the offer changes this text.
  const std::string sets = "[" + set('3') + "," + set('1') + "," + set('2') + "]";

  // The repeated passkey must be written twice, since the writer doesn't remove duplicates; that
  // happens when the kinds are worked out. The quotes in the name are escaped, while the non-ASCII
  // letter stays as UTF-8.
  const auto with_types = serialize_export_request({"Importer \"Ü\"", {T::passkey, T::passkey, T::basicAuth}}, kZeroKey);
  ASSERT_TRUE(with_types);
  EXPECT_EQ(*with_types, R"({"version":0,"hpke":)" + sets +
                             R"(,"importer":"Importer \"Ü\"","credentialTypes":["passkey","passkey","basic-auth"],)"
                             R"("mode":"direct","archive":["deflate"]})");

  // No list at all, not an empty one, for an empty type list; an empty name is written as is.
  const auto without = serialize_export_request({"", {}}, kZeroKey);
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, R"({"version":0,"hpke":)" + sets + R"(,"importer":"","mode":"direct","archive":["deflate"]})");

  // The byte 0xFF can't occur in UTF-8, so the name can't become JSON text. The writer must return
  // an error that gives the position and the byte, not replace the byte or throw.
  const auto bad = serialize_export_request({"\xff", {}}, kZeroKey);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (CxpError{CxpError::SerializationError,
                                   "failed to serialize CXP export request: invalid UTF-8 byte at index 0: 0xFF"}));
}

// Unlike a request, a response has a single parameter set, with the AEAD that was used and the
// encapsulated key as its JWK. The payload is base64url and `archive` is one string, not a list.
TEST(CxpWire, ResponseIsWrittenExactly) {
  std::array<std::uint8_t, 32> enc{};
  // Gives the key's last character a value that can be checked by hand: 42 characters cover 252
  // bits, the remaining four are 0001, and two zero bits fill them up to 000100, which is 4, or
  // "E".
  enc[31] = 1;
  // These two payload bytes need both characters in which base64url differs from plain base64: the
  // bits 111110, 111111 and 1111 padded with 00 are 62, 63 and 60, written "-_8". The newline in
  // the name must come out as an escape.
  const auto text = serialize_export_response(hpke::Aead::Aes256Gcm, enc, "Exporter\n", bytes("\xfb\xff"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"version":0,"hpke":{"mode":"base","kem":32,"kdf":1,"aead":2,"key":{"kty":"OKP","crv":"X25519","x":")" +
                       std::string(42, 'A') + R"(E"}},"exporter":"Exporter\n","payload":"-_8","archive":"deflate"})");
  // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte. Only the start of the
  // message is compared, so its ending may change without failing this test.
  const auto bad = serialize_export_response(hpke::Aead::Aes256Gcm, enc, "\xc3", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().value, CxpError::SerializationError);
  EXPECT_TRUE(bad.error().text.starts_with("failed to serialize CXP export response: ")) << bad.error().text;
}

// A request as an importer writes it, with one member replaced or removed by the cases.
std::string request_with(std::string_view member, std::string_view value) {
  struct Member {
    std::string_view name, value;
  };
  const std::string key = R"({"kty":"OKP","crv":"X25519","x":")" + std::string(43, 'A') + R"("})";
  const std::string hpke = R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":)" + key + "}]";
  // The views of `hpke` and `key` stay valid because both strings live until the function returns.
  // A `member` that matches no name, such as the empty one, leaves the request unchanged.
  const Member members[] = {{"version", "0"},       {"hpke", hpke},      {"importer", R"("Imp")"},
                            {"credentialTypes", R"(["passkey"])"}, {"mode", R"("direct")"}, {"archive", R"(["deflate"])"}};
  std::string out = "{";
  for (const Member& m : members) {
    const std::string_view v = m.name == member ? value : m.value;
    if (v.empty()) continue;  // removed
    // Looks at what has been written, not at the index, so removing "version", the first member,
    // leaves no stray comma after the brace.
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(m.name) + "\":" + std::string(v);
  }
  return out + "}";
}

// Separates what makes a request unreadable from what is read and left to a later step. An unknown
// HPKE mode, unknown ids or a missing key are accepted here; `supported_aead` and the key
// conversion deal with them afterwards.
TEST(CxpWire, RequestReading) {
  struct Case {
    const char* name;
    std::string text;
    // The limits follow the integer widths: version 255 and KEM 65535 read, 256 and 65536 don't.
    // For keys, `crv` and `x` are required only with "OKP", so an EC key with the number 5 as `x`
    // still reads.
    bool valid;
  };
  // Rows that add a member write a brace and the new member, then append a normal request without
  // its first character. In the "repeated member" row this puts a second `importer` in front of
  // the usual one.
  const Case kCases[] = {
      {"as written", request_with("", ""), true},
      {"white space around", " \n\t" + request_with("", "") + "\r\n ", true},
      {"unknown members", R"({"extra":[1,{"a":null}],)" + request_with("", "").substr(1), true},
      {"credentialTypes null", request_with("credentialTypes", "null"), true},
      {"credentialTypes absent", request_with("credentialTypes", ""), true},
      {"unknown credential type", request_with("credentialTypes", R"(["passkey","future-type"])"), true},
      {"knownExtensions shared", R"({"knownExtensions":["shared"],)" + request_with("", "").substr(1), true},
      {"knownExtensions empty", R"({"knownExtensions":[],)" + request_with("", "").substr(1), true},
      {"knownExtensions other", R"({"knownExtensions":["shared","other"],)" + request_with("", "").substr(1), false},
      {"mode indirect", request_with("mode", R"("indirect")"), true},
      {"mode self", request_with("mode", R"("self")"), true},
      {"mode other", request_with("mode", R"("Direct")"), false},
      {"version 255", request_with("version", "255"), true},
      {"version 256", request_with("version", "256"), false},
      {"version -1", request_with("version", "-1"), false},
      {"version 0.0", request_with("version", "0.0"), false},
      {"version text", request_with("version", R"("0")"), false},
      {"no version", request_with("version", ""), false},
      {"no hpke", request_with("hpke", ""), false},
      {"no importer", request_with("importer", ""), false},
      {"no mode", request_with("mode", ""), false},
      {"no archive", request_with("archive", ""), false},
      {"archive a string", request_with("archive", R"("deflate")"), false},
      {"importer a number", request_with("importer", "1"), false},
      {"repeated member", R"({"importer":"a",)" + request_with("", "").substr(1), false},
      {"text after", request_with("", "") + "x", false},
      {"second value", request_with("", "") + "{}", false},
      {"not an object", "[]", false},
      {"empty", "", false},
      {"hpke set without key", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3}])"), true},
      {"hpke key null", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":null}])"), true},
      {"hpke unknown mode and ids", request_with("hpke", R"([{"mode":"new","kem":65535,"kdf":7,"aead":9}])"), true},
      {"hpke kem 65536", request_with("hpke", R"([{"mode":"base","kem":65536,"kdf":1,"aead":3}])"), false},
      {"hpke without mode", request_with("hpke", R"([{"kem":32,"kdf":1,"aead":3}])"), false},
      {"hpke without aead", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1}])"), false},
      {"key EC, other members unread", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"EC","x":5}}])"), true},
      {"key RSA", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"RSA"}}])"), true},
      {"key oct", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"oct"}}])"), true},
      {"key type unknown", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OCT"}}])"), false},
      {"key without kty", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"crv":"X25519"}}])"), false},
      {"OKP without x", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OKP","crv":"X25519"}}])"), false},
      {"OKP without crv", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OKP","x":"AA"}}])"), false},
      {"OKP x not base64url", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OKP","crv":"X25519","x":"A+"}}])"), false},
      {"OKP other members", request_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OKP","crv":"X25519","x":"AA","d":"AA","kid":1}}])"), true},
  };
  for (const Case& c : kCases) {
    const auto read = parse_export_request(c.text);
    // `EXPECT` lets the remaining rows run after a mismatch. The error may be touched only when
    // there is no value, hence the conditional in the message.
    EXPECT_EQ(read.has_value(), c.valid) << c.name << ": " << (read ? "read" : read.error().text);
    if (!read) {
      EXPECT_EQ(read.error().value, CxpError::DeserializationError) << c.name;
      EXPECT_TRUE(read.error().text.starts_with("invalid CXP export request: ")) << c.name << ": " << read.error().text;
    }
  }
}

// Checks the values kept after reading. The version is kept as given, 7 here, although the writer
// puts 0, and archive names stay plain text, so "zstd" is read without complaint.
TEST(CxpWire, RequestReadingKeepsWhatTheSidesUse) {
  const auto read = parse_export_request(
      R"({"version":7,"hpke":[{"mode":"psk","kem":32,"kdf":1,"aead":2},)"
      R"({"mode":"base","kem":32,"kdf":1,"aead":1,"key":{"kty":"OKP","crv":"X25519","x":"AQI"}}],)"
      R"("importer":"Imp","credentialTypes":["ssh-key","x","ssh-key"],"mode":"self","archive":["zstd","deflate"]})");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->version, 7);
  // Must stop the test on a wrong size, since the next lines index both sets.
  ASSERT_EQ(read->hpke.size(), 2u);
  EXPECT_EQ(read->hpke[0], (CxpHpkeParameters{HpkeMode::psk, 32, 1, 2, std::nullopt}));
  // "AQI" holds the six-bit values 0, 16 and 8, which give the bytes 1 and 2 with two bits left
  // over. A key this short is kept as it is; reading doesn't check its length.
  EXPECT_EQ(read->hpke[1], (CxpHpkeParameters{HpkeMode::base, 32, 1, 1, Jwk{Jwk::KeyType::OKP, "X25519", {1, 2}}}));
  EXPECT_EQ(read->importer, "Imp");
  // The unknown name "x" keeps its place as an empty entry, and the repeated type stays repeated.
  EXPECT_EQ(read->credential_types, (CredentialTypeList{T::sshKey, std::nullopt, T::sshKey}));
  EXPECT_EQ(read->archive, (std::vector<std::string>{"zstd", "deflate"}));
}

// A failed read must name the member at fault. Only the start of each text is compared, leaving
// the reader free to add details such as a position.
TEST(CxpWire, ReaderMessagesNameTheMember) {
  const auto missing = parse_export_request(request_with("importer", ""));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("invalid CXP export request: missing field `importer`"))
      << missing.error().text;
  // Puts a second `mode` before the usual one. Both values are valid by themselves, so the
  // repetition alone is the error.
  const auto repeated = parse_export_request(R"({"mode":"self",)" + request_with("", "").substr(1));
  ASSERT_FALSE(repeated);
  EXPECT_TRUE(repeated.error().text.starts_with("invalid CXP export request: duplicate field `mode`"))
      << repeated.error().text;
}

// Builds a response by the same rules as `request_with`: an empty value removes the member, and an
// unmatched name changes nothing. Here `hpke` is one object and `archive` one string, and rows
// below swap in arrays to see them refused.
std::string response_with(std::string_view member, std::string_view value) {
  struct Member {
    std::string_view name, value;
  };
  const std::string hpke = R"({"mode":"base","kem":32,"kdf":1,"aead":3,"key":{"kty":"OKP","crv":"X25519","x":")" +
                           std::string(43, 'A') + R"("}})";
  const Member members[] = {{"version", "0"},          {"hpke", hpke},         {"exporter", R"("Exp")"},
                            {"payload", R"("AQID")"}, {"archive", R"("deflate")"}};
  std::string out = "{";
  for (const Member& m : members) {
    const std::string_view v = m.name == member ? value : m.value;
    if (v.empty()) continue;
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(m.name) + "\":" + std::string(v);
  }
  return out + "}";
}

// One optional per row gives both the outcome and the bytes. An empty payload is a valid response,
// so it has to be told apart from a failed read.
TEST(CxpWire, ResponseReading) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<Bytes> payload;  // nothing: invalid
  };
  // The bytes of "AQID": the six-bit values 0, 16, 8 and 3 join to 1, 2, 3 with no bits left over.
  const Bytes p = {1, 2, 3};
  // Trailing "=" signs are dropped whatever their number, so "AQI=" and "AQI===" both give 1, 2.
  // An "=" between other characters fails, and so do "+" and "/", which belong to the standard
  // alphabet.
  const Case kCases[] = {
      {"as written", response_with("", ""), p},
      {"white space around", "\t " + response_with("", "") + "\n", p},
      {"padding removed", response_with("payload", R"("AQI=")"), Bytes{1, 2}},
      {"any number of '='", response_with("payload", R"("AQI===")"), Bytes{1, 2}},
      {"empty payload", response_with("payload", R"("")"), Bytes{}},
      {"standard alphabet", response_with("payload", R"("+/8")"), std::nullopt},
      {"inner '='", response_with("payload", R"("AQ=I")"), std::nullopt},
      {"payload a number", response_with("payload", "1"), std::nullopt},
      {"empty exporter", response_with("exporter", R"("")"), p},
      {"no exporter", response_with("exporter", ""), std::nullopt},
      {"archive an array", response_with("archive", R"(["deflate"])"), std::nullopt},
      {"hpke an array", response_with("hpke", R"([{"mode":"base","kem":32,"kdf":1,"aead":3}])"), std::nullopt},
      {"version 256", response_with("version", "256"), std::nullopt},
      {"version 1 reads", response_with("version", "1"), p},
      {"unknown member", R"({"x":{},)" + response_with("", "").substr(1), p},
      {"repeated payload", R"({"payload":"AA",)" + response_with("", "").substr(1), std::nullopt},
      {"text after", response_with("", "") + " ,", std::nullopt},
  };
  for (const Case& c : kCases) {
    const auto read = parse_export_response(bytes(c.text));
    // `ASSERT` is needed here: once both sides agree, `*c.payload` below is known to hold a value
    // whenever the read succeeded.
    ASSERT_EQ(read.has_value(), c.payload.has_value()) << c.name << ": " << (read ? "read" : read.error().text);
    if (read) {
      EXPECT_EQ(read->payload, *c.payload) << c.name;
    } else {
      EXPECT_EQ(read.error().value, CxpError::DeserializationError) << c.name;
      EXPECT_TRUE(read.error().text.starts_with("invalid CXP export response: ")) << c.name << ": " << read.error().text;
    }
  }
}

}  // namespace
}  // namespace cxp
