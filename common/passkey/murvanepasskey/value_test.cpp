/*
 * Checks how a MurvaneValue is written and read as a tagged union: a map whose t names the member
 * and whose c holds the content. The first test compares exact bytes for simple values, and the
 * second sends a deeply mixed value through writer and reader and back. The long table then feeds
 * the reader hand-made input, accepted and refused, including content that comes before its tag
 * and has to be held until the member is known. The last test finds the exact nesting depth at
 * which reading stops, for both orders of tag and content.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/test_support.h"

namespace passkey::murvanepasskey {
namespace {

using testing::bytes;
using testing::fixstr;
using testing::syntax;
using testing::ReadCase;
using testing::run_read_cases;

const std::string T = fixstr("t");
const std::string C = fixstr("c");

// Picks the byte-string member by type, since a bare braced list in a table would not say which
// member is meant.
base::SecretBytes secret(std::initializer_list<std::uint8_t> b) { return base::SecretBytes(b); }

// Takes the stored little-endian bytes as they are, of any length and even none, so cases can hold
// integers that the system itself would not write.
MurvaneValue integer(std::vector<std::uint8_t> inner) { return MurvaneInteger{std::move(inner)}; }

// Puts the tag first, as the writer does: tagged("bool", "c2") is 82 a174 a4626f6f6c a163 c2.
// Cases with the content first have to be spelled out by hand.
std::string tagged(std::string_view member, const std::string& content) {
  return "82" + T + fixstr(member) + C + content;
}

TEST(ValueWriter, WrittenFormsReadBack) {
  struct Case {
    const char* name;
    MurvaneValue value;
    std::string hex;
  };
  // Null is the one member written without content, as a map of one entry. Integer 1 is sixteen
  // bytes with the lowest first, hence 01 and fifteen zero bytes after the header dc0010. A tag is
  // an array of its number and value, so 9218 opens a pair with the number 24, and a map is an
  // array of pairs, which keeps order and duplicates. The hex is compared as text with the
  // writer's output, so it must stay in lower case and without spaces.
  const Case kCases[] = {
      {"null", MurvaneNull{}, "81a174a46e756c6c"},
      {"true", true, "82a174a4626f6f6ca163c3"},
      {"integer 1", integer({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "82a174a3696e74a16381a5696e6e6572dc0010" "01" + std::string(30, '0')},
      {"bytes 01 ff", secret({0x01, 0xff}), "82d4189f910ead6af7c3cb" "9201ccff"},
      {"empty bytes", base::SecretBytes{}, "82d4189f910ead6af7c3cb" "90"},
      {"float 0.5 as float 64", 0.5, tagged("float", "cb3fe0000000000000")},
      {"text", std::string("a"), tagged("txt", "a161")},
      {"tag", MurvaneTag{24, MurvaneValue(false)}, tagged("tag", "9218" + tagged("bool", "c2"))},
      {"array", MurvaneArray{MurvaneNull{}}, tagged("array", "91" "81a174a46e756c6c")},
      {"map as array of pairs", MurvaneMap{{MurvaneNull{}, true}},
       tagged("map", "9192" "81a174a46e756c6c" + tagged("bool", "c3"))},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(testing::written_hex([&](msgpack::Encoder& e) { ASSERT_TRUE(write_cose_value(e, c.value)); }), c.hex)
        << c.name;
    // The reader gets the table's bytes rather than the writer's output, so a mistake made by both
    // sides cannot cancel itself out.
    const auto input = bytes(c.hex);
    msgpack::Decoder d(input);
    auto back = read_cose_value(d);
    ASSERT_TRUE(back) << c.name << ": " << back.error().diagnostic();
    EXPECT_EQ(*back, c.value) << c.name;
  }
}

TEST(ValueRoundTrip, NestedDuplicateAndOddFloatsKeepTheirBits) {
  // A NaN with its sign bit and some low bits set, which would be lost if the number were replaced
  // by a standard NaN on the way.
  const double nan_payload = std::bit_cast<double>(0xfff8000000000123ULL);
  // Each item sits at some edge: a repeated map key, the largest 64-bit tag number, empty
  // containers, and an integer longer than the sixteen bytes of a 128-bit number. The text of 300
  // characters and the 70000 bytes need longer length headers than the small cases above, since
  // they pass 255 and 65535.
  const MurvaneValue value = MurvaneArray{
      MurvaneMap{{std::string("k"), 1.0}, {std::string("k"), -0.0}, {MurvaneNull{}, MurvaneArray{}}},
      MurvaneValue(MurvaneTag{1, MurvaneValue(MurvaneTag{18446744073709551615ULL, MurvaneValue(secret({}))})}),
      nan_payload,
      std::numeric_limits<double>::infinity(),
      integer({}),
      integer(std::vector<std::uint8_t>(20, 0xab)),
      MurvaneMap{},
      std::string(300, 'x'),
      base::SecretBytes(70000, 0x80),
  };
  msgpack::Encoder out;
  ASSERT_TRUE(write_cose_value(out, value));
  msgpack::Decoder in(out.output());
  auto back = read_cose_value(in);
  ASSERT_TRUE(back) << back.error().diagnostic();
  // The values cannot be compared with ==, because a NaN differs from itself and -0.0 equals 0.0.
  // Encoding the result a second time compares the bits instead, and a separate encoder leaves the
  // first output intact.
  msgpack::Encoder again;
  ASSERT_TRUE(write_cose_value(again, *back));
  EXPECT_EQ(again.output(), out.output());  // bit for bit, the NaN payload and -0.0 included
  // Equal encodings would not reveal a loss that the writer makes both times, so the delicate
  // values are also looked at directly. A map size of 3 shows that the repeated key was not
  // merged.
  const auto& items = std::get<MurvaneArray>(*back);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(items[2])), 0xfff8000000000123ULL);
  EXPECT_TRUE(std::signbit(std::get<double>(std::get<MurvaneMap>(items[0])[1].second)));
  EXPECT_EQ(std::get<MurvaneMap>(items[0]).size(), 3u);
}

using ValueCase = ReadCase<MurvaneValue>;

// Keys may be names or the numbers 0 and 1, and the member may be a name, an index below 9 or a
// one-entry map from the name to nil. The whole union may also be an array of tag and content.
// When c comes first it is held in a general form, and stricter rules then apply: bin is no longer
// taken as bytes, and a union nested inside as a map can no longer give its tag as an index,
// though one nested as an array can.
TEST(ValueReader, TagAndContentRules) {
  // An unknown member's error lists the names in member order, which is also the order of the
  // indexes: bytes is 1 and float is 2.
  const std::string kMembers =
      "one of `int`, `bytes`, `float`, `txt`, `bool`, `null`, `tag`, `array`, `map`";
  const std::string TXT = fixstr("txt");
  // A case with a value leaves the error empty, and a refused one has std::nullopt. Where bin
  // stands for a sequence, its bytes count as integers: c4020205 is the pair 2 and 5, so index 2
  // picks float and the result is 5.0, while c4020401 picks bool and fails on the integer 1. A
  // repeated t is refused even after the union is complete, because the map is read to its end. An
  // unknown key is skipped with all that is nested in its value.
  const ValueCase kCases[] = {
      {"null with nil content", "82" + T + fixstr("null") + C + "c0", MurvaneNull{}, ""},
      {"null with content 0", "82" + T + fixstr("null") + C + "00", std::nullopt,
       syntax("invalid type: integer `0`, expected unit variant MurvaneValue::Null")},
      {"bytes without content", "81" + T + fixstr("bytes"), std::nullopt, syntax("missing field `c`")},
      {"content only", "81" + C + "01", std::nullopt, syntax("missing field `t`")},
      {"empty map", "80", std::nullopt, syntax("missing field `t`")},
      {"held array as bytes", "82" + C + "920102" + T + fixstr("bytes"), secret({1, 2}), ""},
      {"held bin as bytes", "82" + C + "c4020102" + T + fixstr("bytes"), std::nullopt,
       syntax("invalid type: byte array, expected a sequence")},
      {"bin as bytes", tagged("bytes", "c4020102"), secret({1, 2}), ""},
      {"tag index 1", "82" + T + "01" + C + "9105", secret({5}), ""},
      {"integer keys", "8200" + TXT + "01a161", std::string("a"), ""},
      {"tag index 9", "82" + T + "09" + C + "00", std::nullopt,
       syntax("invalid value: integer `9`, expected variant index 0 <= i < 9")},
      {"tag in capitals", "82" + T + fixstr("INT") + C + "00", std::nullopt,
       syntax("unknown variant `INT`, expected " + kMembers)},
      {"tag as bin, not UTF-8", "82" + T + "c401ff" + C + "00", std::nullopt,
       syntax("unknown variant `\xEF\xBF\xBD`, expected " + kMembers)},
      {"other key skipped", "83" + T + TXT + fixstr("x") + "920181" + fixstr("y") + "02" + C + "a161",
       std::string("a"), ""},
      {"tag after content", "83" + T + TXT + C + "a161" + T + TXT, std::nullopt, syntax("duplicate field `t`")},
      {"array form null", "92" + fixstr("null") + "c0", MurvaneNull{}, ""},
      {"array form of one", "91" + fixstr("null"), std::nullopt,
       syntax("invalid length 1, expected adjacently tagged enum MurvaneValue")},
      {"array form empty", "90", std::nullopt,
       syntax("invalid length 0, expected adjacently tagged enum MurvaneValue")},
      {"tag as one-entry map", "82" + T + "81" + TXT + "c0" + C + "a161", std::string("a"), ""},
      {"tag map with value 0", "82" + T + "81" + TXT + "00" + C + "a161", std::nullopt, "TypeMismatch(FixPos(0))"},
      {"tag as empty map", "82" + T + "80" + C + "a161", std::nullopt, "LengthMismatch(0)"},
      {"array form with map tag", "9281" + TXT + "c0a161", std::nullopt,
       syntax("invalid type: map, expected variant identifier")},
      {"nil", "c0", std::nullopt, syntax("invalid type: unit value, expected adjacently tagged enum MurvaneValue")},
      {"float from integer", tagged("float", "03"), 3.0, ""},
      {"float from float 32", tagged("float", "ca3fc00000"), 1.5, ""},
      {"float from text", tagged("float", "a161"), std::nullopt,
       syntax("invalid type: string \"a\", expected f64")},
      {"bool from nil", tagged("bool", "c0"), std::nullopt, syntax("invalid type: unit value, expected a boolean")},
      {"tag number -1", tagged("tag", "92ff81a174a46e756c6c"), std::nullopt,
       syntax("invalid value: integer `-1`, expected u64")},
      {"tag number in int 8 form", tagged("tag", "92d00581a174a46e756c6c"), MurvaneTag{5, MurvaneValue(MurvaneNull{})}, ""},
      {"tag of one element", tagged("tag", "9118"), std::nullopt,
       syntax("invalid length 1, expected tuple variant MurvaneValue::Tag with 2 elements")},
      {"tag of three elements", tagged("tag", "931881a174a46e756c6c00"), std::nullopt, "LengthMismatch(2)"},
      {"tag as text", tagged("tag", "a178"), std::nullopt,
       syntax("invalid type: string \"x\", expected tuple variant MurvaneValue::Tag")},
      {"tag as bin", tagged("tag", "c4021805"), std::nullopt,
       syntax("invalid type: integer `5`, expected adjacently tagged enum MurvaneValue")},
      {"map entry of one", tagged("map", "9292" + tagged("bool", "c3") + tagged("bool", "c2") + "91" +
                                             tagged("bool", "c3")),
       std::nullopt, syntax("invalid length 1, expected a tuple of size 2")},
      {"map as MessagePack map", tagged("map", "80"), std::nullopt, syntax("invalid type: map, expected a sequence")},
      {"map entry not an array", tagged("map", "91c3"), std::nullopt,
       syntax("invalid type: boolean `true`, expected a tuple of size 2")},
      {"array as empty bin", tagged("array", "c400"), MurvaneArray{}, ""},
      {"map as empty bin", tagged("map", "c400"), MurvaneMap{}, ""},
      {"array as bin", tagged("array", "c40105"), std::nullopt,
       syntax("invalid type: integer `5`, expected adjacently tagged enum MurvaneValue")},
      {"inner of 1 byte", tagged("int", "81" + fixstr("inner") + "91ccf9"), integer({0xf9}), ""},
      {"inner of 20 bytes as bin", tagged("int", "81" + fixstr("inner") + "c414" + std::string(40, 'a')),
       integer(std::vector<std::uint8_t>(20, 0xaa)), ""},
      {"integer record by index", tagged("int", "8100c40101"), integer({1}), ""},
      {"integer record empty", tagged("int", "80"), std::nullopt, syntax("missing field `inner`")},
      {"integer record inner twice", tagged("int", "82" + fixstr("inner") + "90" + fixstr("inner") + "90"),
       std::nullopt, syntax("duplicate field `inner`")},
      {"integer record as empty array", tagged("int", "90"), std::nullopt,
       syntax("invalid length 0, expected struct MurvaneInteger with 1 element")},
      {"integer record as array of two", tagged("int", "929090"), std::nullopt, "LengthMismatch(1)"},
      {"integer record as text", tagged("int", "a178"), std::nullopt,
       syntax("invalid type: string \"x\", expected struct MurvaneInteger")},
      {"integer record as bin", tagged("int", "c40105"), std::nullopt,
       syntax("invalid type: integer `5`, expected a sequence")},
      {"bin 02 05 is float 5", "c4020205", 5.0, ""},
      {"bin 04 01", "c4020401", std::nullopt, syntax("invalid type: integer `1`, expected a boolean")},
      {"bin of one byte", "c40102", std::nullopt,
       syntax("invalid length 1, expected adjacently tagged enum MurvaneValue")},
      {"ext value as content", tagged("txt", "d40100"), std::nullopt,
       syntax("invalid type: newtype struct, expected a string")},
      // Content held before its tag, with unions nested inside it.
      {"held nested union", "82" + C + "91" + tagged("txt", "a161") + T + fixstr("array"),
       MurvaneArray{std::string("a")}, ""},
      {"held nested union, tag index", "82" + C + "91" + ("82" + T + "03" + C + "a161") + T + fixstr("array"),
       std::nullopt, syntax("invalid type: integer `3`, expected string or map")},
      {"held nested array form, tag index", "82" + C + "919203a161" + T + fixstr("array"),
       MurvaneArray{std::string("a")}, ""},
      {"held nested array form too long", "82" + C + "9193" + TXT + "a161a162" + T + fixstr("array"), std::nullopt,
       syntax("invalid length 3, expected 2 elements in sequence")},
      {"held integer record too long", "82" + C + "929090" + T + fixstr("int"), std::nullopt,
       syntax("invalid length 2, expected 1 element in sequence")},
      {"held integer key in uint 16 form", "82" + C + "81cd000090" + T + fixstr("int"), std::nullopt,
       syntax("invalid type: integer `0`, expected field identifier")},
      {"held content first inside held content",
       "82" + C + "91" + ("82" + C + "a161" + T + TXT) + T + fixstr("array"), MurvaneArray{std::string("a")}, ""},
      {"held null with nil", "82" + C + "c0" + T + fixstr("null"), MurvaneNull{}, ""},
      {"held ext value", "82" + C + "d40100" + T + TXT, std::nullopt,
       syntax("invalid type: newtype struct, expected any value")},
  };
  // The element type has to be given, since it cannot be deduced from an array passed as a span. A
  // fatal mismatch returns from the helper, so the cases after it do not run.
  run_read_cases<MurvaneValue>(kCases, read_cose_value);
}

// L levels of {"t":"array","c":[...]} (two containers each) around `inner`.
std::string nested_arrays(int levels, const std::string& inner, bool content_first) {
  std::string out = inner;
  for (int k = 0; k < levels; ++k) {
    // Each pass wraps the text made so far, so the last level is the outermost. With the content
    // first, the reader has to hold the entire inner nest before it learns the outermost tag.
    out = content_first ? "82" + C + "91" + out + T + fixstr("array") : tagged("array", "91" + out);
  }
  return out;
}

TEST(ValueReader, DepthLimitCountsEveryOpenContainer) {
  // Each level adds two containers, so the levels alone could only move the depth in steps of two.
  // These innermost values differ by one, which puts the cases on either side of the limit: 2 *
  // 511 + 1 = 1023 and 2 * 511 + 2 = 1024. An empty array counts as well.
  const std::string null = "81" + T + fixstr("null");          // one container
  const std::string empty_bytes = tagged("bytes", "90");      // two containers
  // Held content must count towards the same limit as content read directly, so both orders have
  // to turn at the same depth.
  for (bool content_first : {false, true}) {
    const auto ok = bytes(nested_arrays(511, null, content_first));             // 1023 open at once
    const auto too_deep = bytes(nested_arrays(511, empty_bytes, content_first));  // 1024
    msgpack::Decoder a(ok);
    auto value = read_cose_value(a);
    // A failure here does not end the test, so the deeper input is still tried.
    EXPECT_TRUE(value) << content_first << ": " << (value ? "" : value.error().diagnostic());
    msgpack::Decoder b(too_deep);
    auto deep = read_cose_value(b);
    ASSERT_FALSE(deep) << content_first;
    EXPECT_EQ(deep.error().diagnostic(), "DepthLimitExceeded") << content_first;
  }
}

}  // namespace
}  // namespace passkey::murvanepasskey
