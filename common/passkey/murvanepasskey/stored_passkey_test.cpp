/*
 * Checks the stored bytes of a passkey in both directions, mostly through serialize_stored_passkey
 * and deserialize_stored_passkey, and once through the envelope codec alone. Expected bytes are
 * put together as hex: the record is encoded, its bytes become an array of MessagePack integers,
 * and that array goes between the envelope's two keys. The reading tests vary this envelope to
 * show which forms still give the same passkey and which message each refused one gives. The
 * remaining tests cover the algorithm: what reading fills in, and what writing refuses.
 */
#include "common/passkey/murvanepasskey/stored_passkey.h"

#include <gtest/gtest.h>

#include <string>

#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/test_support.h"

namespace passkey::murvanepasskey {
namespace {

using testing::bytes;
using testing::fixstr;
using testing::syntax;

// The algorithm is left unset on purpose: the repair after reading touches an OKP key only when
// its algorithm is the Reserved member, so this record comes back equal. With Reserved it would
// come back as EdDSA and the equality checks below would fail.
MurvanePassKey example() {
  MurvanePassKey p;
  p.key.key_type = MurvaneKeyType::OKP;
  p.credential_id = {0x01, 0xff};
  p.rp_id = "rp";
  return p;
}

// ASSERT_TRUE returns from the lambda alone, so after a failed write the test is marked as failed
// but goes on with the hex written so far.
std::string payload_hex(const MurvanePassKey& p) {
  return testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_passkey_record(e, p)); });
}

// The payload as the envelope holds it: an array of integers.
std::string as_int_array(const std::string& hex) {
  const auto b = bytes(hex);
  return testing::written_hex([&](msgpack::Encoder& e) { e.write_byte_array(b); });
}

// The envelope's keys in encoded form, a163 and a176, for joining with other pieces of hex.
const std::string C = fixstr("c");
const std::string V = fixstr("v");

// The payload is an array with one integer per byte, so its size depends on the values: a byte up
// to 0x7f takes one byte, a higher one takes two (0x80 becomes cc80). The array header also
// changes with the length: fifteen elements fit the one-byte header 9f, while sixteen need dc0010.
TEST(StoredPassKey, EnvelopeWrittenForms) {
  struct Case {
    const char* name;
    std::string payload;
    std::string envelope;
  };
  const Case kCases[] = {
      {"high bytes take two", "0180ff", "82a16393 01cc80ccff a17601"},
      {"three low bytes", "010203", "82a16393010203a17601"},
      {"15 bytes", std::string(30, '1'), "82a1639f" + std::string(30, '1') + "a17601"},
      {"16 bytes", std::string(32, '1'), "82a163dc0010" + std::string(32, '1') + "a17601"},
  };
  for (const auto& c : kCases) {
    SerializedPassKey envelope{base::secret_bytes(bytes(c.payload)), 1};
    const std::string hex = testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_envelope(e, envelope)); });
    // The expected hex goes through bytes and back because the table may contain spaces, which
    // written output does not.
    EXPECT_EQ(hex, testing::hex(bytes(c.envelope))) << c.name;
    const auto input = bytes(c.envelope);
    msgpack::Decoder d(input);
    auto back = read_envelope(d);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(*back, envelope) << c.name;
  }
  // Three low payload bytes cost seven more: the map header, two bytes for each key, the array
  // header and the version.
  EXPECT_EQ(bytes("82a16393010203a17601").size(), 10u);
}

TEST(StoredPassKey, SerializesTheExampleAndReadsItBack) {
  auto stored = serialize_stored_passkey(example());
  ASSERT_TRUE(stored);
  // The serializer streams the record straight into the envelope's array. Comparing with a record
  // encoded apart and then turned into an array shows that the shortcut changes no byte.
  EXPECT_EQ(testing::hex(*stored), "82a163" + as_int_array(payload_hex(example())) + "a17601");
  auto back = deserialize_stored_passkey(*stored);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, example());
}

// Input that the quick reader does not take falls through to the general readers, and either path
// has to give the same passkey.
TEST(StoredPassKey, AcceptedEnvelopeForms) {
  const std::string P = payload_hex(example());
  const std::string ARRAY = as_int_array(P);
  const auto p = bytes(P);
  // A bin 16 value: marker c5, the length as two bytes with the high one first, then the raw
  // payload without the integer encoding.
  const std::string BIN = "c5" + testing::hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(p.size() >> 8),
                                                                          static_cast<std::uint8_t>(p.size())}) + P;
  struct Case {
    const char* name;
    std::string hex;
  };
  // Keys may also be given by position (00 for c) or as bin, and an unknown key is skipped
  // together with its whole value. The two cases with trailing bytes use c1, a marker MessagePack
  // never assigns, so they would fail if reading went on past the end of the envelope or of the
  // record.
  const Case kCases[] = {
      {"writer's form", "82" + C + ARRAY + V + "01"},
      {"v before c", "82" + V + "01" + C + ARRAY},
      {"array form", "92" + ARRAY + "01"},
      {"payload as bin", "82" + C + BIN + V + "01"},
      {"further key", "83" + C + ARRAY + fixstr("x") + "81a178c0" + V + "01"},
      {"integer keys and a bin key", "82" "00" + ARRAY + "c40176" "01"},
      {"version in uint 64 form", "82" + C + ARRAY + V + "cf0000000000000001"},
      {"bytes after the envelope", "82" + C + ARRAY + V + "01" + "c1c1"},
      {"bytes after the record", "82" + C + as_int_array(P + "c1ff") + V + "01"},
  };
  for (const auto& c : kCases) {
    auto back = deserialize_stored_passkey(bytes(c.hex));
    ASSERT_TRUE(back) << c.name << ": " << back.error().message();
    EXPECT_EQ(*back, example()) << c.name;
  }
}

// The message shows how far reading got: the envelope is read whole, then its version is checked,
// and only then is the payload decoded.
TEST(StoredPassKey, RefusedEnvelopesNameTheirLayer) {
  const std::string ARRAY = as_int_array(payload_hex(example()));
  const std::string kEnvelope = "Error deserializing SerializedPassKey: ";
  struct Case {
    const char* name;
    std::string hex;
    std::string message;
  };
  // With version 2 the payload 91ccc1 is not decoded, so its bad content goes unreported, but a c
  // of the wrong type is reported first because the envelope itself fails. Versions 256 and -1 do
  // not fit in eight bits and so are envelope errors, not unknown versions. The cut at 20 hex
  // digits has to be even, since bytes() throws on half a byte.
  const Case kCases[] = {
      {"empty input", "", kEnvelope + "InvalidMarkerRead(UnexpectedEof)"},
      {"version 2", "82" + C + ARRAY + V + "02", "Unknown SerializedPassKey format_version 2"},
      {"version 2, payload never read", "82" + C + "91ccc1" + V + "02", "Unknown SerializedPassKey format_version 2"},
      {"version 0", "92" + ARRAY + "00", "Unknown SerializedPassKey format_version 0"},
      {"version 256", "82" + C + ARRAY + V + "cd0100",
       kEnvelope + syntax("invalid value: integer `256`, expected u8")},
      {"version -1", "82" + C + ARRAY + V + "ff", kEnvelope + syntax("invalid value: integer `-1`, expected u8")},
      {"version 2 and c a text", "82" + V + "02" + C + "a178",
       kEnvelope + syntax("invalid type: string \"x\", expected a sequence")},
      {"c twice", "83" + C + ARRAY + C + ARRAY + V + "01", kEnvelope + syntax("duplicate field `c`")},
      {"neither c nor v", "81" + fixstr("x") + "c0", kEnvelope + syntax("missing field `c`")},
      {"no v", "81" + C + ARRAY, kEnvelope + syntax("missing field `v`")},
      {"array of three", "93" + ARRAY + "01c0", kEnvelope + "LengthMismatch(2)"},
      {"array of one", "91" + ARRAY, kEnvelope + syntax("invalid length 1, expected struct SerializedPassKey with 2 elements")},
      {"empty bin", "c400", kEnvelope + syntax("invalid length 0, expected struct SerializedPassKey with 2 elements")},
      {"bin", "c4020501", kEnvelope + syntax("invalid type: integer `5`, expected a sequence")},
      {"nil", "c0", kEnvelope + syntax("invalid type: unit value, expected struct SerializedPassKey")},
      {"ext value", "d40100", kEnvelope + syntax("invalid type: newtype struct, expected struct SerializedPassKey")},
      {"key in int 8 form", "82d000" + ARRAY + V + "01",
       kEnvelope + syntax("invalid type: integer `0`, expected field identifier")},
      {"reserved marker", "c1", kEnvelope + "TypeMismatch(Reserved)"},
      {"cut short", "82" + C + ARRAY.substr(0, 20), kEnvelope + "InvalidMarkerRead(UnexpectedEof)"},
      {"payload not a record", "82" + C + "9101" + V + "01",
       "Error deserializing MurvanePassKey: " + syntax("invalid type: integer `1`, expected struct MurvanePassKey")},
      {"payload empty", "82" + C + "90" + V + "01", "Error deserializing MurvanePassKey: InvalidMarkerRead(UnexpectedEof)"},
      {"payload missing a field", "82" + C + as_int_array("80") + V + "01",
       "Error deserializing MurvanePassKey: " + syntax("missing field `key`")},
  };
  for (const auto& c : kCases) {
    auto result = deserialize_stored_passkey(bytes(c.hex));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, PasskeyError::Kind::SerializationError) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

// Only the length of the public part varies between cases: 1312, 1952 and 2592 bytes lead to
// ML-DSA-44, 65 and 87. The contents are one repeated byte, not a real key.
StoredParams mldsa_params(std::size_t public_size, bool with_private = true) {
  StoredParams params{{-1, base::SecretBytes(public_size, 1)}};
  if (with_private) params.emplace_back(-2, base::SecretBytes(32, 2));
  return params;
}

// A Reserved key type is replaced along with any algorithm, even a text one, once the parameters
// identify an ML-DSA key. For a known type only the Reserved member is replaced: an absent
// algorithm, a private-use number or another member stays.
TEST(StoredPassKey, AlgorithmRepairAfterReading) {
  using Alg = std::optional<MurvaneRegisteredLabelWithPrivateAlgorithm>;
  const Alg reserved = MurvaneAlgorithm::Reserved;
  struct Case {
    const char* name;
    MurvaneRegisteredLabelKeyType type;
    Alg alg;
    StoredParams params;
    MurvaneRegisteredLabelKeyType expected_type;
    Alg expected_alg;
  };
  // A public part of 1953 bytes, one too many for ML-DSA-65, identifies nothing, so Reserved
  // stays. Without the private part the Reserved type is not repaired either.
  const Case kCases[] = {
      {"OKP, Reserved", MurvaneKeyType::OKP, reserved, {}, MurvaneKeyType::OKP, MurvaneAlgorithm::EdDSA},
      {"EC2, Reserved", MurvaneKeyType::EC2, reserved, {}, MurvaneKeyType::EC2, MurvaneAlgorithm::ES256},
      {"Reserved type, ML-DSA-65 key", MurvaneKeyType::Reserved, std::nullopt, mldsa_params(1952), MurvaneKeyType::AKP,
       MurvaneAlgorithm::ML_DSA_65},
      {"Reserved type, text algorithm dropped", MurvaneKeyType::Reserved, Alg{"mine"}, mldsa_params(2592),
       MurvaneKeyType::AKP, MurvaneAlgorithm::ML_DSA_87},
      {"Reserved type, no private part", MurvaneKeyType::Reserved, std::nullopt, mldsa_params(1952, false),
       MurvaneKeyType::Reserved, std::nullopt},
      {"AKP, Reserved, ML-DSA-44 key", MurvaneKeyType::AKP, reserved, mldsa_params(1312), MurvaneKeyType::AKP,
       MurvaneAlgorithm::ML_DSA_44},
      {"AKP, Reserved, unknown length", MurvaneKeyType::AKP, reserved, mldsa_params(1953), MurvaneKeyType::AKP,
       reserved},
      {"AKP, ES256 kept", MurvaneKeyType::AKP, Alg{MurvaneAlgorithm::ES256}, mldsa_params(1312), MurvaneKeyType::AKP,
       MurvaneAlgorithm::ES256},
      {"RSA, Reserved", MurvaneKeyType::RSA, reserved, {}, MurvaneKeyType::RSA, reserved},
      {"OKP without algorithm", MurvaneKeyType::OKP, std::nullopt, {}, MurvaneKeyType::OKP, std::nullopt},
      {"EC2, private-use 0", MurvaneKeyType::EC2, Alg{std::int64_t{0}}, {}, MurvaneKeyType::EC2, Alg{std::int64_t{0}}},
      {"text type, ML-DSA key", std::string("AKP"), std::nullopt, mldsa_params(1952), std::string("AKP"),
       std::nullopt},
  };
  for (const auto& c : kCases) {
    MurvanePassKey p = example();
    p.key.key_type = c.type;
    p.key.algorithm = c.alg;
    p.key.params = c.params;
    // Writing does no repair, so the bytes still carry the unusable algorithm and the change seen
    // below comes from reading.
    auto stored = serialize_stored_passkey(p);
    ASSERT_TRUE(stored) << c.name;
    auto back = deserialize_stored_passkey(*stored);
    ASSERT_TRUE(back) << c.name << ": " << back.error().message();
    EXPECT_EQ(back->key.key_type, c.expected_type) << c.name;
    EXPECT_EQ(back->key.algorithm, c.expected_alg) << c.name;
    EXPECT_EQ(back->key.params, c.params) << c.name;
  }
}

TEST(StoredPassKey, MemberOutsideItsTableCannotBeWritten) {
  MurvanePassKey p = example();
  // The cast gives the enum a value that none of its members has, which the writer has to refuse
  // rather than store as a bare number.
  p.key.algorithm = static_cast<MurvaneAlgorithm>(-20);  // a registry gap
  auto stored = serialize_stored_passkey(p);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind, PasskeyError::Kind::SerializationError);
  // The envelope's head is already written when the record fails, yet the caller gets only the
  // error, under the record's prefix.
  EXPECT_EQ(stored.error().message(),
            "Error serializing MurvanePassKey: InvalidDataModel(\"no MurvaneAlgorithm member has the number -20\")");
}

}  // namespace
}  // namespace passkey::murvanepasskey
