/*
 * Runs the quick reader and the general readers on the same stored bytes and compares what they
 * give. Passkeys are not compared with ==; each is written back as a payload record and the hex is
 * compared, so a NaN parameter, which is unequal to itself, can take part. One test starts from
 * records and serializes them, the other wraps payload hex in envelopes so that single bytes can
 * be altered first.
 */
#include "common/passkey/murvanepasskey/canonical_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/msgpack/decoder.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/passkey/murvanepasskey/test_support.h"
#include "common/passkey/murvanepasskey/testing/es256_passkey.h"

namespace passkey::murvanepasskey {
namespace {

using testing::es256_passkey;
using testing::filled;

// The record through the general readers alone.
MurvanePassKey general_read(std::span<const std::uint8_t> stored) {
  msgpack::Decoder outer(stored);
  auto envelope = read_envelope(outer);
  EXPECT_TRUE(envelope.has_value());
  msgpack::Decoder inner(envelope->payload);
  auto record = read_passkey_record(inner);
  EXPECT_TRUE(record.has_value());
  // EXPECT_TRUE does not end the function, so a failed record read gives an empty passkey here and
  // the caller's comparison still runs.
  return record ? *record : MurvanePassKey{};
}

// The hex serves as the equality test between passkeys. ASSERT_TRUE returns from its enclosing
// function without a value, so it has to sit in a lambda that returns void.
std::string written(const MurvanePassKey& p) {
  return testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_passkey_record(e, p)); });
}

// Every record the writer can produce in the forms the quick reader knows reads back through
// it, as the general readers read it.
TEST(CanonicalReader, ReadsWhatTheWriterWrites) {
  struct Case {
    const char* name;
    MurvanePassKey passkey;
  };
  std::vector<Case> cases;
  cases.push_back({"ES256 with PRF secret", es256_passkey()});
  {
    MurvanePassKey p = es256_passkey();
    p.user_handle.reset();
    p.counter.reset();
    p.extensions.hmac_secret = MurvaneKeltoStoredHmacSecret{filled(32, 1), filled(32, 2)};
    p.user_display_name.reset();
    p.user_name = "J\xc3\xbcrgen \xe2\x9c\x93";  // non-ASCII text
    // This overrides the reset above, so the optionals absent in this case are the user handle and
    // the display name, while the counter holds the 32-bit maximum.
    p.counter = 4294967295u;
    cases.push_back({"absent optionals, both secrets, non-ASCII name", p});
  }
  {
    MurvanePassKey p;
    p.key.key_type = std::string("custom");
    p.key.algorithm = std::int64_t{-65536};
    p.key.key_id = {1, 2, 0xff};
    p.key.base_iv = {0x80};
    p.key.key_operations = {MurvaneKeyOperation::Sign, std::string("my-op")};
    // The integer labels reach both ends of the 64-bit range. Each 0x90 in the last value is
    // written as cc 90 in the record, and as the record is itself stored as a byte array, both of
    // those bytes are prefixed again, giving cc cc cc 90.
    p.key.params = {{std::string("label"), std::string("text")},
                    {7, 1.5},
                    {8, -0.0},
                    {9, std::numeric_limits<double>::quiet_NaN()},
                    {10, true},
                    {11, MurvaneNull{}},
                    {std::numeric_limits<std::int64_t>::min(), MurvaneInteger{{0x01}}},
                    {std::numeric_limits<std::int64_t>::max(), base::SecretBytes(300, 0x90)}};
    p.credential_id.assign(70000, 0x7f);  // a 32-bit array header
    p.rp_id = std::string(40, 'r');         // str 8
    p.counter = 300;
    cases.push_back({"text labels, private algorithm, every plain value kind, long fields", p});
  }
  {
    MurvanePassKey p = es256_passkey();
    p.key.algorithm = std::string("ES-something");
    cases.push_back({"text algorithm", p});
  }
  for (const Case& c : cases) {
    const auto stored = *serialize_stored_passkey(c.passkey);
    const auto quick = read_canonical_stored_passkey(stored);
    ASSERT_TRUE(quick.has_value()) << c.name;
    // Two readers that dropped the same field would still agree with each other, so the result is
    // also compared with the passkey that was written.
    EXPECT_EQ(written(*quick), written(general_read(stored))) << c.name;
    EXPECT_EQ(written(*quick), written(c.passkey)) << c.name;
  }
}

// The payload is not checked to be a valid record, which lets the cases below add bytes to it or
// change its header.
std::vector<std::uint8_t> envelope_of(const std::string& payload_hex, int version = 1) {
  SerializedPassKey envelope{base::secret_bytes(testing::bytes(payload_hex)), static_cast<std::uint8_t>(version)};
  return testing::bytes(testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_envelope(e, envelope)); }));
}

// Forms the writer does not produce are left to the general readers; a form the quick reader
// takes reads as the general readers read it.
TEST(CanonicalReader, LeavesOtherFormsToTheGeneralReaders) {
  const std::string payload = written(es256_passkey());
  std::vector<std::uint8_t> uint8_element = envelope_of(payload);
  // A byte below 0x80 is an element of its own, since 0xcc is written only before larger ones.
  // Putting 0xcc in front keeps its value, and the array header stays right because it counts
  // elements, not bytes.
  for (std::size_t k = 6; k < uint8_element.size(); ++k) {  // after the 3-byte array header
    if (uint8_element[k] < 0x80) {
      uint8_element.insert(uint8_element.begin() + static_cast<std::ptrdiff_t>(k), 0xcc);  // the same byte as uint 8
      break;
    }
  }
  std::string counter_as_uint8 = payload;
  // The text found is the key "cnt" followed by the fixint 0. The replacement holds the same 0 in
  // two bytes, cc 00.
  counter_as_uint8.replace(counter_as_uint8.find("a3636e7400"), 10, "a3636e74cc00");
  std::string extra_key = payload;
  // 0x89 heads a map of nine entries, so the pair appended next, "x" with nil, is counted as part
  // of the record.
  extra_key.replace(0, 2, "89");
  extra_key += testing::fixstr("x") + "c0";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    // A row with quick false and reads true is an input that the quick reader declines and the
    // general readers still accept.
    bool quick, reads;
  };
  const Case kCases[] = {
      {"as written", envelope_of(payload), true, true},
      {"version 2", envelope_of(payload, 2), false, false},
      {"payload bytes after the record", envelope_of(payload + "00"), false, true},
      {"a payload element in uint 8 form below 0x80", uint8_element, false, true},
      {"a record key the writer does not write", envelope_of(extra_key), false, true},
      {"the counter in uint 8 form", envelope_of(counter_as_uint8), true, true},
      {"cut short", [&] { auto b = envelope_of(payload); b.erase(b.end() - 4, b.end()); return b; }(), false, false},
  };
  for (const Case& c : kCases) {
    const auto quick = read_canonical_stored_passkey(c.input);
    EXPECT_EQ(quick.has_value(), c.quick) << c.name;
    const auto read = deserialize_stored_passkey(c.input);
    EXPECT_EQ(read.has_value(), c.reads) << c.name;
    if (quick && read) {
      EXPECT_EQ(written(*quick), written(*read)) << c.name;
    }
  }
}

}  // namespace
}  // namespace passkey::murvanepasskey
