/*
 * Pins the wire bytes and message texts of the MessagePack encoder, decoder and reading rules with
 * fixed expected values. Most tests walk a table and give the row's name or input as the failure
 * message, so a broken row identifies itself. The encoder is checked by its hex output and the
 * decoder by the diagnostic text left after a failed read. The last test also bounds how much
 * memory a header's claimed count may reserve.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <limits>
#include <string>

#include "common/encoding/hex.h"
#include "common/msgpack/decoder.h"
#include "common/msgpack/encoder.h"
#include "common/msgpack/rules.h"

namespace msgpack {
namespace {

std::string hex_of(const Encoder& e) { return encoding::hex_encode(e.output()); }

TEST(Encoder, ShortestForms) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*write)(Encoder&);
    std::string hex;
  };
  // Rows sit on both sides of the points where a wider form is needed: 127 is its own byte, while
  // 128 takes marker cc and one byte. Negative numbers are two's complement, so -33 becomes d0 df
  // because 256 - 33 = 223 = 0xdf. A byte array is written as an array of integers, which is why
  // 0x80 takes two bytes there.
  const Case kCases[] = {
      {"uint 127", [](Encoder& e) { e.write_uint(127); }, "7f"},
      {"uint 128", [](Encoder& e) { e.write_uint(128); }, "cc80"},
      {"uint 256", [](Encoder& e) { e.write_uint(256); }, "cd0100"},
      {"uint 65536", [](Encoder& e) { e.write_uint(65536); }, "ce00010000"},
      {"uint 2^32", [](Encoder& e) { e.write_uint(1ULL << 32); }, "cf0000000100000000"},
      {"int 0", [](Encoder& e) { e.write_int(0); }, "00"},
      {"int -32", [](Encoder& e) { e.write_int(-32); }, "e0"},
      {"int -33", [](Encoder& e) { e.write_int(-33); }, "d0df"},
      {"int -129", [](Encoder& e) { e.write_int(-129); }, "d1ff7f"},
      {"int -32769", [](Encoder& e) { e.write_int(-32769); }, "d2ffff7fff"},
      {"int -2^31-1", [](Encoder& e) { e.write_int(-2147483649LL); }, "d3ffffffff7fffffff"},
      {"int min", [](Encoder& e) { e.write_int(std::numeric_limits<std::int64_t>::min()); }, "d38000000000000000"},
      {"float", [](Encoder& e) { e.write_f64(-0.0); }, "cb8000000000000000"},
      {"str 31", [](Encoder& e) { e.write_str(std::string(31, 'a')); }, "bf" + [] { std::string s; for (int k = 0; k < 31; ++k) s += "61"; return s; }()},
      {"str 32", [](Encoder& e) { e.write_str(std::string(32, ' ')); }, "d920" + [] { std::string s; for (int k = 0; k < 32; ++k) s += "20"; return s; }()},
      {"array 15", [](Encoder& e) { e.write_array_header(15); }, "9f"},
      {"array 16", [](Encoder& e) { e.write_array_header(16); }, "dc0010"},
      {"array 65536", [](Encoder& e) { e.write_array_header(65536); }, "dd00010000"},
      {"map 16", [](Encoder& e) { e.write_map_header(16); }, "de0010"},
      {"bytes", [](Encoder& e) { e.write_byte_array(std::vector<std::uint8_t>{0x7f, 0x80}); }, "927fcc80"},
  };
  for (const auto& c : kCases) {
    Encoder e;
    c.write(e);
    EXPECT_EQ(hex_of(e), c.hex) << c.name;
  }
  // 255 is the longest string a one-byte length can describe, so 256 moves to marker da with
  // length 0100. Only those three header bytes are compared.
  Encoder big;
  big.write_str(std::string(256, 'x'));
  EXPECT_EQ(hex_of(big).substr(0, 6), "da0100");
}

TEST(Diagnostics, MarkerNamesAndErrorTexts) {
  // The short forms keep their value in the marker itself: 0x83 is 0x80 plus 3, and 0xe0 read as a
  // signed byte is -32.
  const std::pair<std::uint8_t, const char*> kMarkers[] = {
      {0x05, "FixPos(5)"},   {0xff, "FixNeg(-1)"}, {0xe0, "FixNeg(-32)"}, {0x83, "FixMap(3)"}, {0x92, "FixArray(2)"},
      {0xa3, "FixStr(3)"},   {0xc0, "Null"},       {0xc1, "Reserved"},    {0xc3, "True"},      {0xc6, "Bin32"},
      {0xc7, "Ext8"},        {0xca, "F32"},        {0xcf, "U64"},         {0xd0, "I8"},        {0xd8, "FixExt16"},
      {0xdb, "Str32"},       {0xdd, "Array32"},    {0xdf, "Map32"},
  };
  // The cast makes a failure print the marker as a number instead of a character.
  for (const auto& [marker, name] : kMarkers) EXPECT_EQ(marker_name(marker), name) << int(marker);
  EXPECT_EQ(DecodeError{decode_error::Syntax{"a \"b\" \\ c"}}.diagnostic(), "Syntax(\"a \\\"b\\\" \\\\ c\")");
  EXPECT_EQ(DecodeError{decode_error::LengthMismatch{8}}.diagnostic(), "LengthMismatch(8)");
  EXPECT_EQ(EncodeError{encode_error::InvalidValueWrite{}}.diagnostic(), "InvalidValueWrite(OutOfMemory)");
}

TEST(Diagnostics, FloatsPrintLikeTheirShortestDecimal) {
  // The digits must be the shortest that read back as the same double, written without an
  // exponent. The float 1.1f widened to double is no longer the double nearest 1.1, hence the
  // longer text.
  const std::pair<double, const char*> kCases[] = {
      {5.0, "floating point `5.0`"},
      {-0.0, "floating point `-0.0`"},
      {0.1, "floating point `0.1`"},
      {1e21, "floating point `1000000000000000000000.0`"},
      {1.5e-7, "floating point `0.00000015`"},
      {static_cast<double>(1.1f), "floating point `1.100000023841858`"},
      {std::numeric_limits<double>::quiet_NaN(), "floating point `NaN`"},
      {-std::numeric_limits<double>::infinity(), "floating point `-inf`"},
  };
  for (const auto& [value, text] : kCases) {
    Item it;
    it.kind = ItemKind::Float;
    // The item carries the raw bit pattern, which keeps the sign of -0.0.
    it.bits = std::bit_cast<std::uint64_t>(value);
    EXPECT_EQ(found_text(it), text) << text;
  }
}

TEST(Utf8, ErrorPositionAndLength) {
  struct Case {
    std::string hex;
    std::optional<decode_error::Utf8Error> error;
  };
  // The first number counts the valid bytes before the error, the second the bytes of the bad
  // sequence. It is absent when the input ends inside a sequence that could still have been
  // completed, as in e282. In e28261 the third byte breaks a good two-byte start, so the length is
  // 2.
  const Case kCases[] = {
      {"61c3a9", std::nullopt},
      {"f09f9880", std::nullopt},
      {"61ff", decode_error::Utf8Error{1, 1}},
      {"e282", decode_error::Utf8Error{0, std::nullopt}},
      {"e28261", decode_error::Utf8Error{0, 2}},
      {"eda080", decode_error::Utf8Error{0, 1}},  // a surrogate
      {"c0af", decode_error::Utf8Error{0, 1}},    // an overlong form
      {"f0908061", decode_error::Utf8Error{0, 3}},
      {"f4908080", decode_error::Utf8Error{0, 1}},  // above U+10FFFF
  };
  for (const auto& c : kCases) EXPECT_EQ(utf8_error(*encoding::hex_decode(c.hex)), c.error) << c.hex;
}

TEST(Decoder, TruncationAndReservation) {
  // The error tells where the input ran out: before a marker, or inside the data that a marker
  // announced. For example, cd promises two bytes and cd01 holds one.
  const std::pair<const char*, const char*> kCases[] = {
      {"", "InvalidMarkerRead(UnexpectedEof)"},
      {"cd01", "InvalidDataRead(UnexpectedEof)"},
      {"d9", "InvalidDataRead(UnexpectedEof)"},
      {"a3 6162", "InvalidDataRead(UnexpectedEof)"},
      {"c7 02 01 00", "InvalidDataRead(UnexpectedEof)"},
      // A header that claims four thousand million elements fails where the input ends.
      {"dd ffffffff 01", "InvalidMarkerRead(UnexpectedEof)"},
      {"df ffffffff", "InvalidMarkerRead(UnexpectedEof)"},
  };
  for (const auto& [hex, error] : kCases) {
    std::string plain;
    for (const char* p = hex; *p; ++p) {
      if (*p != ' ') plain += *p;
    }
    const auto input = *encoding::hex_decode(plain);
    Decoder d(input);
    EXPECT_FALSE(skip_value(d)) << hex;
    // Stops the test here if no error was set, since the next line dereferences it.
    ASSERT_TRUE(d.error()) << hex;
    EXPECT_EQ(d.error()->diagnostic(), error) << hex;
  }
  const std::vector<std::uint8_t> claim = {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01};
  Decoder d(claim);
  // One-byte elements are claimed by the thousand million, but the hint may not exceed the six
  // bytes of input.
  EXPECT_LE(reserve_hint(d, 0xffffffffu, 1), claim.size());
  const std::vector<std::uint8_t> large(4 << 20);
  Decoder big(large);
  EXPECT_EQ(reserve_hint(big, 1u << 30, 8), (1u << 20) / 8);  // 1 MiB worth at most
  // Nested claims share one allowance: 16 bytes per input byte over the whole run.
  const std::vector<std::uint8_t> small(100);
  Decoder nested(small);
  std::size_t total = 0;
  // Taken alone, each call could ask for 100 elements of 40 bytes, 4000 bytes in all. The shared
  // allowance is 100 * 16 = 1600 bytes, so all fifty calls together may reserve at most 40
  // elements.
  for (int level = 0; level < 50; ++level) total += reserve_hint(nested, 1u << 30, 40);
  EXPECT_LE(total * 40, 1600u);
}

}  // namespace
}  // namespace msgpack
