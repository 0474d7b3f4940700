/*
 * Checks the MessagePack form of stored passkeys in both directions: what the writers emit, byte
 * for byte, and which inputs the readers accept or reject, down to the exact diagnostic text.
 * Inputs are hex strings, mostly assembled from pieces cut out of one worked record, turned into
 * bytes and handed to a decoder. Written values are compared as hex or read back and compared with
 * the original. Table tests compare only the outcome text, so separate checks after the tables
 * compare decoded values. The pieces are cut by fixed offsets, so a change to the worked record
 * shifts the inputs of many cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/test_support.h"

namespace passkey::murvanepasskey {
namespace {

using testing::bytes;
using testing::fixstr;
using testing::syntax;

// The record of the worked example: key type OKP and nothing else in the key, credential id
// 01 ff, relying party "rp".
const std::string kExample =
    "88a36b657986a36b747982a174a661737369676ea163a34f4b50a36b696490a3616c67c0a46b6f707390a362697690a3706172"
    "90a363696492"
    "01ccffa3726964a27270a3756864c0a3636e74c0a3657874812a524a8043c2fcd028579cb14da375646ec0a2756ec0";
// Skips 10 hex digits, the map head 88 and the four-byte name "key", then takes 94 digits up to
// the empty "par" array. It must stay below kExample, because globals in one file are initialised
// in order of definition. The tests cut KEY further: substr(10, 32) is the 16-byte key type label,
// and substr(0, 92) is everything but the final 90, so that a case can supply its own "par".
const std::string KEY = kExample.substr(10, 94);  // the 47-byte key record
// An array of two integers. 01 stands for itself, but 255 needs the prefix cc, because a bare ff
// is the MessagePack form of -1.
const std::string CID = "9201ccff";
const std::string RP = "a27270";

// Must stay equal to what kExample encodes. Fields left at their defaults appear there as nil or
// an empty array, except the extensions, which are a map holding a nil secret.
MurvanePassKey example() {
  MurvanePassKey p;
  p.key.key_type = MurvaneKeyType::OKP;
  p.credential_id = {0x01, 0xff};
  p.rp_id = "rp";
  return p;
}

// Fills every entry that example() leaves empty, with values that cross encoding borders: 16 and
// 32 elements no longer fit the one-byte array head, which stops at 15; 0x80, 0x90, 0xaa and 0xc3
// need a prefix byte; 70000 needs a 32-bit integer; "Émilie" has six letters but seven bytes. Key
// operations and parameter labels each mix a registered or numeric form with a text one.
MurvanePassKey full() {
  MurvanePassKey p;
  p.key.key_type = MurvaneKeyType::EC2;
  p.key.key_id = {9, 8};
  p.key.algorithm = MurvaneAlgorithm::ES256;
  p.key.key_operations = {MurvaneKeyOperation::Sign, std::string("x")};
  p.key.base_iv = {0x80};
  p.key.params = {{-1, MurvaneInteger{std::vector<std::uint8_t>(16, 0)}},
                  {std::string("crv"), base::SecretBytes{0xaa, 0x01}}};
  p.credential_id = std::vector<std::uint8_t>(16, 0xc3);
  p.rp_id = "example.com";
  p.user_handle = std::vector<std::uint8_t>{1, 2, 3};
  p.counter = 70000;
  p.extensions.hmac_secret = MurvaneKeltoStoredHmacSecret{base::SecretBytes(32, 0x90), base::SecretBytes{7}};
  p.user_display_name = "Émilie";
  p.user_name = "emilie";
  return p;
}

TEST(PassKeyRecord, WorkedExampleInBothDirections) {
  // ASSERT_TRUE returns from the lambda only, so after a failed write the hex comparison still
  // runs and fails as well.
  EXPECT_EQ(testing::written_hex([](msgpack::Encoder& e) { ASSERT_TRUE(write_passkey_record(e, example())); }),
            kExample);
  EXPECT_EQ(bytes(kExample).size(), 104u);
  EXPECT_EQ(bytes(KEY).size(), 47u);
  EXPECT_EQ(testing::written_hex([](msgpack::Encoder& e) { ASSERT_TRUE(write_key_record(e, example().key)); }), KEY);
  const auto input = bytes(kExample);
  msgpack::Decoder d(input);
  auto back = read_passkey_record(d);
  ASSERT_TRUE(back) << back.error().diagnostic();
  EXPECT_EQ(*back, example());
}

// The same record written in array form throughout (labels and values included).
std::string full_in_array_form() {
  // In array form position replaces the field name, so the pieces below must follow the order of
  // the record's fields. A label becomes a pair of tag and content: {"t": "assign", "c": "EC2"}
  // turns into 92, "assign", "EC2". The integer parameter has one more level, 91, around its 16
  // bytes.
  const std::string assign = fixstr("assign");
  return "98"  // MurvanePassKey: 8 elements
         "96"  // MurvaneKey: 6 elements
         "92" + assign + fixstr("EC2") + "920908" + "92" + assign + fixstr("ES256") + "92" + "92" + assign +
         fixstr("Sign") + "92" + fixstr("txt") + "a178" + "91cc80" + "92" +
         ("92" "92" + fixstr("int") + "ff" + "92" + fixstr("int") + "91" "dc0010" + std::string(32, '0')) +
         ("92" "92" + fixstr("txt") + fixstr("crv") + "92" + fixstr("bytes") + "92ccaa01") + "dc0010" +
         [] {
           // Each element is cc c3, since a bare c3 would be the boolean true.
           std::string s;
           for (int k = 0; k < 16; ++k) s += "ccc3";
           return s;
         }() +
         "ab" + testing::hex(std::vector<std::uint8_t>{'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm'}) +
         "93010203" + "ce00011170" + "91" "92" "dc0020" +
         [] {
           // Each element is cc 90, since a bare 90 would be an empty array.
           std::string s;
           for (int k = 0; k < 32; ++k) s += "cc90";
           return s;
         }() +
         "9107" + "a7c3896d696c6965" + fixstr("emilie");
}

TEST(PassKeyRecord, EveryRecordRoundTripsInMapAndArrayForm) {
  msgpack::Encoder out;
  ASSERT_TRUE(write_passkey_record(out, full()));
  msgpack::Decoder map_form(out.output());
  auto from_map = read_passkey_record(map_form);
  ASSERT_TRUE(from_map) << from_map.error().diagnostic();
  EXPECT_EQ(*from_map, full());

  // Both forms are compared with the same full(), so a field read from the wrong position shows up
  // as a difference even where the types agree.
  const auto array_bytes = bytes(full_in_array_form());
  msgpack::Decoder array_form(array_bytes);
  auto from_array = read_passkey_record(array_form);
  ASSERT_TRUE(from_array) << from_array.error().diagnostic();
  EXPECT_EQ(*from_array, full());

  msgpack::Encoder again;
  ASSERT_TRUE(write_passkey_record(again, full()));
  EXPECT_EQ(again.output(), out.output());  // the writer is deterministic
}

struct ReadCase {
  const char* name;
  std::string hex;
  std::string outcome;  // "ok" or the diagnostic
};

// Takes the reader as a parameter so that one loop serves both record types. EXPECT_EQ lets the
// remaining cases run after a failure, and the name tells which one failed.
template <class Read>
void run_cases(std::span<const ReadCase> cases, Read read) {
  for (const auto& c : cases) {
    EXPECT_EQ(testing::read_outcome(bytes(c.hex), read), c.outcome) << c.name;
  }
}

TEST(PassKeyRecord, ReaderFormsAndErrors) {
  const std::string K = fixstr("key"), CI = fixstr("cid"), R = fixstr("rid"), CNT = fixstr("cnt");
  // The map head is not included, so each case puts its own count in front: 83 for these three
  // alone, 84 when one more entry is added. A wrong count would test something else than the name
  // says.
  const std::string base = K + KEY + CI + CID + R + RP;  // the three required entries
  // The head 84 counts the four entries left: kty, kid, alg and par. Two fields are absent, yet
  // the expected error names only kops, the earlier one in the record.
  const std::string key_without_kops_biv = "84" + fixstr("kty") + KEY.substr(10, 32) + fixstr("kid") + "90" +
                                           fixstr("alg") + "c0" + fixstr("par") + "90";
  // Here alg is left out rather than written as nil, and the read still succeeds; kops and biv
  // have no such default.
  const std::string key_without_alg =
      "85" + fixstr("kty") + KEY.substr(10, 32) + fixstr("kid") + "90" + fixstr("kops") + "90" + fixstr("biv") + "90" +
      fixstr("par") + "90";
  // Map and array records differ in what may be left out. A map needs only key, cid and rid, while
  // an array needs at least five elements: with four, cnt is missing and the read fails with
  // "invalid length 4", and with nine it ends in LengthMismatch(8). Unknown names and out-of-range
  // indexes such as 09 are skipped, but their values are still parsed, so a reserved marker inside
  // one fails. Integers are judged by value, not width: d001 and cd00ff are valid bytes, cd0100
  // (256) is not. A bin value is read as a sequence of integers, hence the "integer `5`" errors.
  const ReadCase kCases[] = {
      {"only the required fields", "83" + base, "ok"},
      {"ext as nil", "84" + base + fixstr("ext") + "c0",
       syntax("invalid type: unit value, expected struct MurvaneKeltoCredentialExtensions")},
      {"empty map", "80", syntax("missing field `key`")},
      {"no cid", "82" + K + KEY + R + RP, syntax("missing field `cid`")},
      {"key without kops and biv", "83" + K + key_without_kops_biv + CI + CID + R + RP, syntax("missing field `kops`")},
      {"key without alg", "83" + K + key_without_alg + CI + CID + R + RP, "ok"},
      {"cid twice, equal values", "84" + base + CI + CID, syntax("duplicate field `cid`")},
      {"unknown key with a nested map", "84" + fixstr("zzz") + "81a178920102" + base, "ok"},
      {"integer keys", "84" "00" + KEY + "01" + CID + "02" + RP + "09" + "c3", "ok"},
      {"key in a signed form", "84" + base + "ff" + "c0",
       syntax("invalid type: integer `-1`, expected field identifier")},
      {"key text not UTF-8 names no field", "84" + base + "a1ff" + "c0", "ok"},
      {"entries in reverse order", "88" + fixstr("un") + "c0" + fixstr("udn") + "c0" + fixstr("ext") + "81" +
                                       fixstr("hmac_secret") + "c0" + CNT + "c0" + fixstr("uhd") + "c0" + R + RP + CI +
                                       CID + K + KEY,
       "ok"},
      {"array of five", "95" + KEY + CID + RP + "c0c0", "ok"},
      {"array of four", "94" + KEY + CID + RP + "c0",
       syntax("invalid length 4, expected struct MurvanePassKey with 8 elements")},
      {"array of nine", "99" + KEY + CID + RP + "c0c0" + "81" + fixstr("hmac_secret") + "c0" + "c0c0c0",
       "LengthMismatch(8)"},
      {"key as array of five", "83" + K + "95" + KEY.substr(10, 32) + "90c09090" + CI + CID + R + RP,
       syntax("invalid length 5, expected struct MurvaneKey with 6 elements")},
      {"key as array of seven", "83" + K + "97" + KEY.substr(10, 32) + "90c0909090c0" + CI + CID + R + RP,
       "LengthMismatch(6)"},
      {"key as nil", "83" + K + "c0" + CI + CID + R + RP, syntax("invalid type: unit value, expected struct MurvaneKey")},
      {"counter 4294967295", "84" + base + CNT + "ceffffffff", "ok"},
      {"counter 2^32", "84" + base + CNT + "cf0000000100000000",
       syntax("invalid value: integer `4294967296`, expected u32")},
      {"counter -1", "84" + base + CNT + "ff", syntax("invalid value: integer `-1`, expected u32")},
      {"counter in int 8 form", "84" + base + CNT + "d005", "ok"},
      {"counter as float", "84" + base + CNT + "cb4014000000000000",
       syntax("invalid type: floating point `5.0`, expected u32")},
      {"par entry of three", "83" + K + KEY.substr(0, 92) + "91" "93" "82a174a3696e74a16305" "81a174a46e756c6c" "c0" +
                                 CI + CID + R + RP,
       "LengthMismatch(2)"},
      {"par entry of one", "83" + K + KEY.substr(0, 92) + "91" "91" "82a174a3696e74a16305" + CI + CID + R + RP,
       syntax("invalid length 1, expected a tuple of size 2")},
      {"par entry not an array", "83" + K + KEY.substr(0, 92) + "91" "c0" + CI + CID + R + RP,
       syntax("invalid type: unit value, expected a tuple of size 2")},
      {"rid as bin", "83" + K + KEY + CI + CID + R + "c4027270", "ok"},
      {"rid not UTF-8", "83" + K + KEY + CI + CID + R + "a2ff70", "Utf8Error(valid_up_to: 0, error_len: 1)"},
      {"rid ends inside a sequence", "83" + K + KEY + CI + CID + R + "a270e2", "Utf8Error(valid_up_to: 1, incomplete)"},
      {"rid as bin not UTF-8", "83" + K + KEY + CI + CID + R + "c402ff70",
       syntax("invalid value: byte array, expected a string")},
      {"cid with mixed integer forms", "83" + K + KEY + CI + "92d001cd00ff" + R + RP, "ok"},
      {"cid byte 256", "83" + K + KEY + CI + "91cd0100" + R + RP, syntax("invalid value: integer `256`, expected u8")},
      {"cid byte as text", "83" + K + KEY + CI + "91a178" + R + RP,
       syntax("invalid type: string \"x\", expected u8")},
      {"cid as text", "83" + K + KEY + CI + "a178" + R + RP, syntax("invalid type: string \"x\", expected a sequence")},
      {"cid claims 2^32-1 bytes", "83" + K + KEY + CI + "ddffffffff", "InvalidMarkerRead(UnexpectedEof)"},
      {"cid count cut short", "83" + K + KEY + CI + "dc00", "InvalidDataRead(UnexpectedEof)"},
      {"text record", "a178", syntax("invalid type: string \"x\", expected struct MurvanePassKey")},
      {"empty bin record", "c400", syntax("invalid length 0, expected struct MurvanePassKey with 8 elements")},
      {"bin record", "c40105", syntax("invalid type: integer `5`, expected struct MurvaneKey")},
      {"reserved marker in an ignored value", "84" + base + fixstr("x") + "92c0c1", "TypeMismatch(Reserved)"},
      {"empty input", "", "InvalidMarkerRead(UnexpectedEof)"},
  };
  run_cases(kCases, read_passkey_record);

  // The values come out where they were read from, whatever the form.
  const auto input = bytes("84" "00" + KEY + "01" + CID + "02" + RP + CNT + "d005");
  msgpack::Decoder d(input);
  auto p = read_passkey_record(d);
  ASSERT_TRUE(p) << p.error().diagnostic();
  // The input mixes index keys and a named key in one map. Its d005 is 5 in the two-byte signed
  // form, so only the counter differs from example().
  MurvanePassKey expected = example();
  expected.counter = 5;
  EXPECT_EQ(*p, expected);
}

// The second part distinguishes absent from empty: nullopt is written as nil (c0), an empty
// SecretBytes as an empty array (90), and each must read back as itself.
MurvaneKeltoCredentialExtensions with_secret(base::SecretBytes first, std::optional<base::SecretBytes> second) {
  return {MurvaneKeltoStoredHmacSecret{std::move(first), std::move(second)}};
}

TEST(CredentialExtensions, WrittenFormsReadBack) {
  const std::string HS = fixstr("hmac_secret");
  struct Case {
    const char* name;
    MurvaneKeltoCredentialExtensions ext;
    std::string hex;  // what follows the key "ext"
  };
  const Case kCases[] = {
      {"no secret", {}, "812a524a8043c2fcd028579cb14d"},
      {"first secret only", with_secret({1, 2}, std::nullopt),
       "81ab686d61635f73656372657482ac637265645f776974685f7576920102af637265645f776974686f75745f7576c0"},
      {"both, high bytes", with_secret({0x80, 0xff}, base::SecretBytes{}),
       "81" + HS + "82" + fixstr("cred_with_uv") + "92cc80ccff" + fixstr("cred_without_uv") + "90"},
  };
  for (const auto& c : kCases) {
    const std::string hex =
        testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_credential_extensions(e, c.ext)); });
    // The writer emits the key "ext" before the record, but the reader starts at the record. The
    // prefix is therefore expected here and left out of the input below.
    EXPECT_EQ(hex, fixstr("ext") + c.hex) << c.name;
    const auto input = bytes(c.hex);
    msgpack::Decoder d(input);
    auto back = read_credential_extensions(d);
    ASSERT_TRUE(back) << c.name << ": " << back.error().diagnostic();
    EXPECT_EQ(*back, c.ext) << c.name;
  }
  // Covers an empty secret, a single byte, and two lengths beyond the 15 elements a one-byte array
  // head can count.
  for (std::size_t size : {0u, 1u, 32u, 200u}) {
    base::SecretBytes secret(size);
    // Starts at 60, so values reach 128 at k = 68 and wrap to 0 at k = 196. Only the 200-byte
    // secret therefore mixes bytes that stand for themselves with bytes that need a prefix.
    for (std::size_t k = 0; k < size; ++k) secret[k] = static_cast<std::uint8_t>(k + 60);
    const auto ext = with_secret(secret, secret);
    msgpack::Encoder out;
    ASSERT_TRUE(write_credential_extensions(out, ext));
    // Skips a3 65 78 74, the four bytes of the key "ext". The span copies nothing, so the encoder
    // has to outlive it.
    const std::span<const std::uint8_t> value(out.output().data() + 4, out.output().size() - 4);  // after "ext"
    msgpack::Decoder d(value);
    auto back = read_credential_extensions(d);
    ASSERT_TRUE(back) << size;
    EXPECT_EQ(*back, ext) << size;
  }
}

TEST(CredentialExtensions, ReaderFormsAndErrors) {
  const std::string HS = fixstr("hmac_secret"), W = fixstr("cred_with_uv"), WO = fixstr("cred_without_uv");
  // As with the passkey record, maps are more lenient than arrays. An empty map is valid but an
  // empty array is not, and the second secret may be missing from a map, while an array of one
  // fails and has to carry nil in its place. Nil is accepted for the secret but not for the
  // extensions record itself.
  const ReadCase kCases[] = {
      {"empty map", "80", "ok"},
      {"other key only", "81" + fixstr("other") + "920102", "ok"},
      {"hmac_secret twice", "82" + HS + "c0" + HS + "c0", syntax("duplicate field `hmac_secret`")},
      {"integer keys", "8100820091010" "1c0", "ok"},
      {"secret without its first part", "81" + HS + "81" + WO + "9101", syntax("missing field `cred_with_uv`")},
      {"secret without its second part", "81" + HS + "81" + W + "9101", "ok"},
      {"arrays throughout", "919291" "01c0", "ok"},
      {"secret array of one", "91919101",
       syntax("invalid length 1, expected struct MurvaneKeltoStoredHmacSecret with 2 elements")},
      {"secret array of three", "9193" "9101c0c0", "LengthMismatch(2)"},
      {"empty array", "90", syntax("invalid length 0, expected struct MurvaneKeltoCredentialExtensions with 1 element")},
      {"array of two", "92c0c0", "LengthMismatch(1)"},
      {"secret as bin", "81" + HS + "81" + W + "c40201ff", "ok"},
      {"secret byte 256", "81" + HS + "81" + W + "91cd0100", syntax("invalid value: integer `256`, expected u8")},
      {"extensions as bin", "c40105", syntax("invalid type: integer `5`, expected option")},
      {"extensions as empty bin", "c400",
       syntax("invalid length 0, expected struct MurvaneKeltoCredentialExtensions with 1 element")},
      {"extensions as nil", "c0", syntax("invalid type: unit value, expected struct MurvaneKeltoCredentialExtensions")},
      {"secret record as text", "81" + HS + "a178",
       syntax("invalid type: string \"x\", expected struct MurvaneKeltoStoredHmacSecret")},
      {"secret record as bin", "81" + HS + "c40105", syntax("invalid type: integer `5`, expected a sequence")},
      {"secret key as boolean", "81" + HS + "81c3c0", syntax("invalid type: boolean `true`, expected field identifier")},
  };
  run_cases(kCases, read_credential_extensions);

  // The two literals join in the middle of a byte and give 81 00 82 00 91 01 01 c0: index 0 holds
  // the secret record, whose index 0 is [1] and index 1 is nil.
  const auto input = bytes("8100820091010" "1c0");
  msgpack::Decoder d(input);
  EXPECT_EQ(*read_credential_extensions(d), with_secret({1}, std::nullopt));
}

// {"x": <k nested arrays>}: the map and the arrays are open at once while "x" is skipped.
std::string ignored_nesting(int arrays) {
  std::string value = "90";
  // Starts at 1 because the innermost empty array already counts as one: for 3 the value is 91 91
  // 90.
  for (int k = 1; k < arrays; ++k) value = "91" + value;
  return "81" + fixstr("x") + value;
}

TEST(CredentialExtensions, DepthLimitAppliesInsideIgnoredValues) {
  // The outer map counts towards the depth too, so 1022 arrays make 1023 open containers, the
  // deepest input accepted. One more array makes 1024 and fails, even though the value belongs to
  // an unknown key and is only skipped.
  EXPECT_EQ(testing::read_outcome(bytes(ignored_nesting(1022)), read_credential_extensions), "ok");  // 1023 open
  EXPECT_EQ(testing::read_outcome(bytes(ignored_nesting(1023)), read_credential_extensions), "DepthLimitExceeded");
}

}  // namespace
}  // namespace passkey::murvanepasskey
