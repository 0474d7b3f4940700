/*
 * Checks the label tables, writers and readers against exact bytes and exact error texts. Inputs
 * are built as hex strings from small fragments, turned into octets and given to the codec. The
 * writer test and the table round trip go from value to bytes and back, while the reader tests
 * feed accepted and refused spellings of a label through run_read_cases. The expected errors
 * contain name lists and index ranges, so a change to a table or to a shape in the codec shows up
 * here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/passkey/murvanepasskey/labels.h"
#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/test_support.h"

namespace passkey::murvanepasskey {
namespace {

using testing::bytes;
using testing::fixstr;
using testing::syntax;
using testing::ReadCase;
using testing::run_read_cases;

// Hex text of short MessagePack strings, joined with + to spell an input. A fixstr starts with
// 0xa0 plus its length, so T is "a174" and C is "a163". In the cases below a leading "82" opens a
// map of two entries and "92" an array of two.
const std::string T = fixstr("t");
const std::string C = fixstr("c");
const std::string ASSIGN = fixstr("assign");
const std::string TXT = fixstr("txt");
const std::string INT = fixstr("int");
const std::string PRIV = fixstr("priv");
const std::string EC2 = fixstr("EC2");
const std::string OKP = fixstr("OKP");

// Builds the tail of the reader's "unknown variant" message from a table, in index order, with
// backquotes around the names and a comma between them. Lists of two names are worded with "or" in
// the messages, so the cases spell those out by hand.
std::string names_list(std::span<const std::string_view> names) {
  std::string out = "one of ";
  for (std::size_t k = 0; k < names.size(); ++k) out += (k ? ", `" : "`") + std::string(names[k]) + "`";
  return out;
}

// Forms in both directions: what the writer emits, and that it reads back.
TEST(LabelWriter, WritesTaggedMapsAndReadsThemBack) {
  // The rows use different label types with different readers, so both directions are kept behind
  // std::function to fit in one array.
  struct Case {
    const char* name;
    std::string hex;
    std::function<void(msgpack::Encoder&)> write;
    std::function<bool(const std::vector<std::uint8_t>&)> reads_back;
  };
  // Binds a reader to the value it should return and gives back a check over the bytes. The
  // captures are copies because the check runs long after read_as has returned.
  auto read_as = [](auto reader, auto expected) {
    return [reader, expected](const std::vector<std::uint8_t>& in) {
      msgpack::Decoder d(in);
      auto got = reader(d);
      return got && *got == expected;
    };
  };
  // The first row in parts: 82 opens the map, a1 74 is "t", a3 69 6e 74 is "int", a1 63 is "c",
  // and f9 is -7 in one octet (256 - 7 = 249). The number -70000 does not fit in 16 bits, so it
  // takes d2 and four octets: 2^32 - 70000 = 0xfffeee90. The last row shows that an empty text is
  // still written as content.
  const Case kCases[] = {
      {"int -7", "82a174a3696e74a163f9", [](auto& e) { (void)write_label(e, MurvaneLabel{-7}); },
       read_as(read_label, MurvaneLabel{-7})},
      {"int -4", "82a174a3696e74a163fc", [](auto& e) { (void)write_label(e, MurvaneLabel{-4}); },
       read_as(read_label, MurvaneLabel{-4})},
      {"txt kid", "82a174a3747874a163a36b6964", [](auto& e) { (void)write_label(e, MurvaneLabel{"kid"}); },
       read_as(read_label, MurvaneLabel{"kid"})},
      {"assign ES256", "82a174a661737369676ea163a5455332353" "6",
       [](auto& e) { (void)write_label(e, MurvaneRegisteredLabelWithPrivateAlgorithm{MurvaneAlgorithm::ES256}); },
       read_as(read_algorithm_label, MurvaneRegisteredLabelWithPrivateAlgorithm{MurvaneAlgorithm::ES256})},
      {"priv -70000", "82a174a470726976a163d2fffeee90",
       [](auto& e) { (void)write_label(e, MurvaneRegisteredLabelWithPrivateAlgorithm{std::int64_t{-70000}}); },
       read_as(read_algorithm_label, MurvaneRegisteredLabelWithPrivateAlgorithm{std::int64_t{-70000}})},
      {"assign EC2", "82" + T + ASSIGN + C + EC2,
       [](auto& e) { (void)write_label(e, MurvaneRegisteredLabelKeyType{MurvaneKeyType::EC2}); },
       read_as(read_key_type_label, MurvaneRegisteredLabelKeyType{MurvaneKeyType::EC2})},
      {"assign MacVerify", "82" + T + ASSIGN + C + fixstr("MacVerify"),
       [](auto& e) { (void)write_label(e, MurvaneRegisteredLabelKeyOperation{MurvaneKeyOperation::MacVerify}); },
       read_as(read_key_operation_label, MurvaneRegisteredLabelKeyOperation{MurvaneKeyOperation::MacVerify})},
      {"key op txt", "82" + T + TXT + C + fixstr(""),
       [](auto& e) { (void)write_label(e, MurvaneRegisteredLabelKeyOperation{std::string()}); },
       read_as(read_key_operation_label, MurvaneRegisteredLabelKeyOperation{std::string()})},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(testing::written_hex(c.write), c.hex) << c.name;
    EXPECT_TRUE(c.reads_back(bytes(c.hex))) << c.name;
  }
}

// The writer finds a name through the first match in the table, so an enumerator listed twice
// fails here: its second entry would be written under the first entry's name. Whether a name is
// paired with the right number is checked by the next test.
TEST(LabelTables, EveryMemberRoundTripsByNameToItsNumber) {
  // A failed ASSERT returns from this lambda, not from the test, so the remaining tables are still
  // checked. The label type made by make_label selects the write_label overload.
  auto check = [](const auto& table, auto read, auto make_label) {
    // Comes before the loop because the loop indexes both arrays with the same k.
    ASSERT_EQ(table.names.size(), table.members.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
      msgpack::Encoder out;
      ASSERT_TRUE(write_label(out, make_label(table.members[k])));
      // The expected bytes use the fixstr form, which holds up to 31 bytes. The longest name,
      // "RSAES_OAEP_RFC_8017_default", has 27; a name above 31 would need another string form
      // here.
      EXPECT_EQ(testing::hex(out.output()), testing::hex(bytes("82" + T + ASSIGN + C + fixstr(table.names[k]))))
          << table.names[k];
      msgpack::Decoder in(out.output());
      auto back = read(in);
      ASSERT_TRUE(back) << table.names[k] << ": " << back.error().diagnostic();
      EXPECT_EQ(*back, make_label(table.members[k])) << table.names[k];
    }
  };
  check(key_type_table(), read_key_type_label, [](MurvaneKeyType m) { return MurvaneRegisteredLabelKeyType{m}; });
  check(key_operation_table(), read_key_operation_label,
        [](MurvaneKeyOperation m) { return MurvaneRegisteredLabelKeyOperation{m}; });
  check(algorithm_table(), read_algorithm_label,
        [](MurvaneAlgorithm m) { return MurvaneRegisteredLabelWithPrivateAlgorithm{m}; });
}

TEST(LabelTables, SizesNumbersAndIndexes) {
  EXPECT_EQ(key_type_table().size(), 8u);
  EXPECT_EQ(key_operation_table().size(), 10u);
  EXPECT_EQ(algorithm_table().size(), 70u);
  struct Case {
    std::string_view name;
    std::int64_t number;
    std::size_t index;
  };
  // The rows take both ends of the table and places where index order is not number order. RS1 is
  // at 0 and IV_GENERATION at 69, the last of 70; ES256 (-7) at 42 comes before ESP256 (-9) at 43.
  const Case kAlgorithms[] = {{"RS1", -65535, 0},     {"Ed25519", -19, 31}, {"EdDSA", -8, 41},
                              {"ES256", -7, 42},      {"ESP256", -9, 43},   {"Reserved", 0, 48},
                              {"ChaCha20Poly1305", 24, 62}, {"IV_GENERATION", 34, 69}, {"ML_DSA_65", -49, 6}};
  for (const auto& c : kAlgorithms) {
    auto member = algorithm_table().by_name(c.name);
    // Stops before the lines below dereference an empty optional.
    ASSERT_TRUE(member) << c.name;
    EXPECT_EQ(cose_number(*member), c.number) << c.name;
    EXPECT_EQ(algorithm_table().index_of(*member), c.index) << c.name;
  }
  EXPECT_EQ(cose_number(*key_type_table().by_name("EC2")), 2);
  EXPECT_EQ(cose_number(*key_operation_table().by_name("Sign")), 1);
  EXPECT_EQ(cose_number(*key_operation_table().by_name("MacVerify")), 10);
  EXPECT_FALSE(algorithm_table().by_number(-20));  // a registry gap has no member
  EXPECT_FALSE(algorithm_table().by_name("es256"));
}

TEST(LabelReader, KeyTypeForms) {
  using L = MurvaneRegisteredLabelKeyType;
  const L ec2 = MurvaneKeyType::EC2;
  // The error for an unknown member quotes the whole table, so the text is derived from the table
  // and follows it when members are added.
  const std::string kNames = names_list(key_type_table().names);
  // A row holds a name, the input, the expected value or nullopt, and the error text, empty on
  // success. With the tag first, a member may be a name, an index, a bin holding the name, or a
  // one-entry map with nil: 02 is EC2 by index, and c4 03 45 43 32 is its name as bin. Index 08 is
  // one past the last of 8. With the content first fewer forms pass: a name or a one-entry map
  // does, a bare index or a bin does not.
  const ReadCase<L> kCases[] = {
      {"written form", "82" + T + ASSIGN + C + EC2, ec2, ""},
      {"member by index", "82" + T + ASSIGN + C + "02", ec2, ""},
      {"member as one-entry map", "82" + T + ASSIGN + C + "81" + EC2 + "c0", ec2, ""},
      {"member as bin", "82" + T + ASSIGN + C + "c403454332", ec2, ""},
      {"member map with non-nil value", "82" + T + ASSIGN + C + "81" + EC2 + "01", std::nullopt,
       "TypeMismatch(FixPos(1))"},
      {"member map of two", "82" + T + ASSIGN + C + "82" + EC2 + "c0" + OKP + "c0", std::nullopt, "LengthMismatch(2)"},
      {"member name in lower case", "82" + T + ASSIGN + C + fixstr("ec2"), std::nullopt,
       syntax("unknown variant `ec2`, expected " + kNames)},
      {"member name with trailing space", "82" + T + ASSIGN + C + fixstr("EC2 "), std::nullopt,
       syntax("unknown variant `EC2 `, expected " + kNames)},
      {"member index out of range", "82" + T + ASSIGN + C + "08", std::nullopt,
       syntax("invalid value: integer `8`, expected variant index 0 <= i < 8")},
      {"member as signed integer", "82" + T + ASSIGN + C + "ff", std::nullopt,
       syntax("invalid type: integer `-1`, expected variant identifier")},
      {"member as array", "82" + T + ASSIGN + C + "90", std::nullopt,
       syntax("invalid type: sequence, expected variant identifier")},
      {"member name not UTF-8", "82" + T + ASSIGN + C + "a1ff", std::nullopt,
       "Utf8Error(valid_up_to: 0, error_len: 1)"},
      {"tag index 1 is txt", "82" + T + "01" + C + EC2, L{"EC2"}, ""},
      {"tag as one-entry map", "82" + T + "81" + ASSIGN + "c0" + C + EC2, ec2, ""},
      {"array form", "92" + ASSIGN + OKP, L{MurvaneKeyType::OKP}, ""},
      {"array form with map tag", "92" + std::string("81") + ASSIGN + "c0" + EC2, std::nullopt,
       syntax("invalid type: map, expected variant identifier")},
      {"array form of one", "91" + ASSIGN, std::nullopt,
       syntax("invalid length 1, expected adjacently tagged enum MurvaneRegisteredLabelKeyType")},
      {"unknown tag", "82" + T + fixstr("foo") + C + EC2, std::nullopt,
       syntax("unknown variant `foo`, expected `assign` or `txt`")},
      {"tag only", "81" + T + TXT, std::nullopt, syntax("missing field `c`")},
      {"content only", "81" + C + fixstr("x"), std::nullopt, syntax("missing field `t`")},
      {"tag twice", "83" + T + TXT + T + TXT + C + fixstr("x"), std::nullopt, syntax("duplicate field `t`")},
      {"content twice", "83" + T + TXT + C + fixstr("x") + C + fixstr("y"), std::nullopt, syntax("duplicate field `c`")},
      {"other key read and ignored", "83" + T + TXT + C + fixstr("x") + fixstr("z") + "c3", L{"x"}, ""},
      {"other key holding an ext value", "83" + T + ASSIGN + fixstr("x") + "c70105aa" + C + EC2, ec2, ""},
      {"ext value, then a second t", "84" + T + ASSIGN + fixstr("x") + "c70105aa" + C + EC2 + T + ASSIGN,
       std::nullopt, syntax("duplicate field `t`")},
      {"empty text", "82" + T + TXT + C + "a0", L{""}, ""},
      {"key in int 8 form", "82d000" + ASSIGN + "01" + EC2, std::nullopt,
       syntax("invalid type: integer `0`, expected \"t\", \"c\", or other ignored fields")},
      {"nil", "c0", std::nullopt,
       syntax("invalid type: unit value, expected adjacently tagged enum MurvaneRegisteredLabelKeyType")},
      {"bin octet as member", "c4020002", std::nullopt,
       syntax("invalid type: integer `2`, expected enum MurvaneKeyType")},
      // Content before its tag is held and read once the member is known.
      {"held text", "82" + C + EC2 + T + ASSIGN, ec2, ""},
      {"held index", "82" + C + "02" + T + ASSIGN, std::nullopt,
       syntax("invalid type: integer `2`, expected string or map")},
      {"held bin", "82" + C + "c403454332" + T + ASSIGN, std::nullopt,
       syntax("invalid type: byte array, expected string or map")},
      {"held map with empty-map value", "82" + C + "81" + EC2 + "80" + T + ASSIGN, ec2, ""},
      {"held map of two", "82" + C + "82" + EC2 + "c0" + OKP + "c0" + T + ASSIGN, std::nullopt,
       syntax("invalid value: map, expected map with a single key")},
      {"held map value not unit", "82" + C + "81" + EC2 + "01" + T + ASSIGN, std::nullopt,
       syntax("invalid type: integer `1`, expected unit")},
      {"held map with uint 16 index", "82" + C + "81cd0002c0" + T + ASSIGN, std::nullopt,
       syntax("invalid type: integer `2`, expected variant identifier")},
      {"held map with uint 64 index", "82" + C + "81cf0000000000000002c0" + T + ASSIGN, ec2, ""},
      {"held text not UTF-8", "82" + C + "a1ff" + T + TXT, std::nullopt,
       syntax("invalid value: byte array, expected a string")},
      {"content twice before tag", "83" + C + EC2 + C + OKP + T + ASSIGN, std::nullopt, syntax("duplicate field `c`")},
  };
  run_read_cases<L>(kCases, read_key_type_label);
}

TEST(LabelReader, AlgorithmForms) {
  using L = MurvaneRegisteredLabelWithPrivateAlgorithm;
  const L es256 = MurvaneAlgorithm::ES256;
  // Index and number are easy to confuse: 2a is 42, the index of ES256, whose number is -7. 46 is
  // 70, one past the last index. A "priv" number stays a number even if registered: 5 comes back
  // as the integer 5, not as HMAC_256_256. A bin in place of the map is read octet by octet: 00 05
  // is tag index 0, "priv", with content 5. The cf row holds 2^64 - 1, which is above the int64
  // range.
  const ReadCase<L> kCases[] = {
      {"member by index 42", "82" + T + ASSIGN + C + "2a", es256, ""},
      {"held index 42", "82" + C + "2a" + T + ASSIGN, std::nullopt,
       syntax("invalid type: integer `42`, expected string or map")},
      {"lower case name", "82" + T + ASSIGN + C + fixstr("es256"), std::nullopt,
       syntax("unknown variant `es256`, expected " + names_list(algorithm_table().names))},
      {"one-entry map", "82" + T + ASSIGN + C + "81" + fixstr("ES256") + "c0", es256, ""},
      {"one-entry map, value 1", "82" + T + ASSIGN + C + "81" + fixstr("ES256") + "01", std::nullopt,
       "TypeMismatch(FixPos(1))"},
      {"one-entry map, unlisted", "82" + T + ASSIGN + C + "81" + fixstr("ES999") + "c0", std::nullopt,
       syntax("unknown variant `ES999`, expected " + names_list(algorithm_table().names))},
      {"tag index 1 is assign", "82" + T + "01" + C + fixstr("ES256"), es256, ""},
      {"tag index 3", "82" + T + "03" + C + fixstr("ES256"), std::nullopt,
       syntax("invalid value: integer `3`, expected variant index 0 <= i < 3")},
      {"index 70", "82" + T + ASSIGN + C + "46", std::nullopt,
       syntax("invalid value: integer `70`, expected variant index 0 <= i < 70")},
      {"priv -70000", "82" + T + PRIV + C + "d2fffeee90", L{std::int64_t{-70000}}, ""},
      {"priv 5, a registered number", "82" + T + PRIV + C + "05", L{std::int64_t{5}}, ""},
      {"priv above i64", "82" + T + PRIV + C + "cfffffffffffffffff", std::nullopt,
       syntax("invalid value: integer `18446744073709551615`, expected i64")},
      {"priv as float", "82" + T + PRIV + C + "cb3ff0000000000000", std::nullopt,
       syntax("invalid type: floating point `1.0`, expected i64")},
      {"bin 00 05", "c4020005", L{std::int64_t{5}}, ""},
      {"bin 01 05", "c4020105", std::nullopt, syntax("invalid type: integer `5`, expected enum MurvaneAlgorithm")},
      {"bin of one byte", "c40100", std::nullopt,
       syntax("invalid length 1, expected adjacently tagged enum MurvaneRegisteredLabelWithPrivateAlgorithm")},
      {"bin bytes after the second ignored", "c403000509", L{std::int64_t{5}}, ""},
  };
  run_read_cases<L>(kCases, read_algorithm_label);
}

TEST(LabelReader, ParameterLabelForms) {
  using L = MurvaneLabel;
  // Integer keys stand for field positions, 00 for "t" and 01 for "c", so 82 00 "int" 01 f9 reads
  // as -7. The same zero in the signed form d0 00 is refused as a key. The width of the content
  // does not matter: cd 00 05 and 05 both give 5. The octets 2d 34 under "txt" stay the text "-4".
  // The last row has the reserved marker c1 inside an ignored value, so ignored values are still
  // parsed.
  const ReadCase<L> kCases[] = {
      {"content first", "82a163f9a174a3696e74", L{-7}, ""},
      {"integer keys", "8200a3696e7401f9", L{-7}, ""},
      {"key 0 in int 8 form", "82d000a3696e7401f9", std::nullopt,
       syntax("invalid type: integer `0`, expected \"t\", \"c\", or other ignored fields")},
      {"array form with map tag", "9281a3696e74c005", std::nullopt,
       syntax("invalid type: map, expected variant identifier")},
      {"map form with map tag", "82a17481a3696e74c0a16305", L{5}, ""},
      {"bin keys", "82c40174" + INT + "c40163" + "05", L{5}, ""},
      {"content in uint 16 form", "82" + T + INT + C + "cd0005", L{5}, ""},
      {"held content, tag index", "82" + C + "05" + T + "00", L{5}, ""},
      {"int as float", "82" + T + INT + C + "cb3ff0000000000000", std::nullopt,
       syntax("invalid type: floating point `1.0`, expected i64")},
      {"tag index 2", "82" + T + "02" + C + "05", std::nullopt,
       syntax("invalid value: integer `2`, expected variant index 0 <= i < 2")},
      {"array of three", "93" + INT + "0506", std::nullopt, "LengthMismatch(2)"},
      {"empty array", "90", std::nullopt, syntax("invalid length 0, expected adjacently tagged enum MurvaneLabel")},
      {"bin 00 05", "c4020005", L{5}, ""},
      {"bin 01 05", "c4020105", std::nullopt, syntax("invalid type: integer `5`, expected a string")},
      {"text", "82" + T + TXT + C + "a2" + "2d34", L{"-4"}, ""},
      {"input ends in content", "82" + T + INT + C, std::nullopt, "InvalidMarkerRead(UnexpectedEof)"},
      {"reserved marker in an ignored value", "83" + T + INT + fixstr("x") + "91c1" + C + "05", std::nullopt,
       "TypeMismatch(Reserved)"},
  };
  run_read_cases<L>(kCases, read_label);
}

}  // namespace
}  // namespace passkey::murvanepasskey
