/*
 * Tests the conversions in both directions and the lookups on stored parameters, mostly with
 * tables whose case name is printed on failure. Integers are tried at the edges of the CBOR range
 * and just past them, a sample key is taken to the stored form and back, and the lookups get lists
 * in which near matches stand before or in place of the real one. The tests share no changing
 * state, so they can run in any order.
 */
#include "common/passkey/murvanepasskey/cose_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "common/passkey/murvanepasskey/test_support.h"

namespace passkey::murvanepasskey {
namespace {

using cose::CborValue;
using cose::Int128;
using testing::bytes;

// One more than the largest CBOR integer, while its negative is the smallest one. The cast comes
// first because shifting a plain int by 64 bits is undefined.
constexpr Int128 kTwo64 = static_cast<Int128>(1) << 64;

TEST(IntegerBytes, LittleEndianTwosComplement) {
  struct Case {
    Int128 value;
    std::string hex;
  };
  // Each string has 32 digits, two for a byte, lowest byte first. 2^64 - 1 is eight ff bytes and
  // then eight zero bytes; -2^64 is the reverse.
  const Case kCases[] = {
      {0, std::string(32, '0')},
      {1, "01" + std::string(30, '0')},
      {-1, std::string(32, 'f')},
      {-7, "f9" + std::string(30, 'f')},
      {kTwo64 - 1, std::string(16, 'f') + std::string(16, '0')},
      {-kTwo64, std::string(16, '0') + std::string(16, 'f')},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(testing::hex(integer_bytes(c.value)), c.hex) << c.hex;
    // And back: every integer of the CBOR range survives.
    const auto back = value_to_cbor(MurvaneInteger{integer_bytes(c.value)});
    // Comparing inside EXPECT_TRUE spares gtest from printing a 128-bit integer, for which the
    // standard streams have no operator.
    EXPECT_TRUE(std::get<Int128>(back) == c.value) << c.hex;
  }
}

TEST(ValueToCbor, IntegerFromInnerBytes) {
  struct Case {
    const char* name;
    std::string inner;
    Int128 expected;
  };
  // The ninth byte is the lowest of the upper half. With 01 there and zeros elsewhere the value is
  // 2^64; with fe there and ff elsewhere it is -2^64 - 1. Neither upper half is all zeros or all
  // ones, so both read as 0. The seventeen-byte row starts with 01 so that cutting it to 16 bytes
  // would give 1 and be noticed.
  const Case kCases[] = {
      {"one byte f9 is 249, not -7", "f9", 249},
      {"sixteen ff", std::string(32, 'f'), -1},
      {"empty", "", 0},
      {"2^64 is outside the CBOR range", std::string(16, '0') + "01" + std::string(14, '0'), 0},
      {"-2^64 is inside it", std::string(16, '0') + std::string(16, 'f'), -kTwo64},
      {"-2^64 - 1 is outside", std::string(16, 'f') + "fe" + std::string(14, 'f'), 0},
      {"eight bytes, no sign extension", std::string(16, 'f'), kTwo64 - 1},
      {"seventeen bytes", "01" + std::string(32, '0'), 0},
      {"twenty zero bytes", std::string(40, '0'), 0},
  };
  for (const auto& c : kCases) {
    const auto value = value_to_cbor(MurvaneInteger{bytes(c.inner)});
    // Even a rejected integer must stay an integer. ASSERT_TRUE stops here otherwise, before
    // std::get below could throw.
    ASSERT_TRUE(std::holds_alternative<Int128>(value)) << c.name;
    EXPECT_TRUE(std::get<Int128>(value) == c.expected) << c.name;
  }
}

// Holds what a careless conversion would lose: a repeated parameter label, a repeated map key, the
// integer -2^64, a tag inside a tag and a NaN with particular bits.
cose::CoseKey sample_key() {
  cose::CoseKey key;
  key.key_type = cose::KeyType::EC2;
  key.key_id = {1, 2};
  key.algorithm = cose::Algorithm::ES256;
  // Listed out of order on purpose of the set: it puts Sign before Verify, and "b" before "aa",
  // the shorter text first.
  key.key_operations = {cose::KeyOperation::Verify, cose::KeyOperation::Sign, std::string("b"), std::string("aa")};
  key.base_iv = {3};
  // All exponent bits set with a non-zero fraction makes a NaN. The top fraction bit is clear, so
  // it is a signalling NaN, and replacing it with the usual quiet NaN would change its bits.
  const double nan = std::bit_cast<double>(0x7ff0000000000abcULL);
  key.params = {
      {-1, Int128{1}},
      {-2, base::SecretBytes(32, 0x11)},
      {-4, base::SecretBytes(32, 0x44)},
      {std::string("m"), cose::CborMap{{std::string("k"), Int128{-kTwo64}}, {std::string("k"), cose::CborNull{}}}},
      {-5, cose::CborTag{24, CborValue(cose::CborTag{0, CborValue(cose::CborArray{true, nan})})}},
      {-1, std::string("duplicate label")},
  };
  return key;
}

TEST(KeyConversion, ThereAndBackIsTheSameKey) {
  const cose::CoseKey key = sample_key();
  // The key is const and is copied into the stored form, so it can serve as the expected value
  // after the way back.
  MurvaneKey stored = key_from_cose(key);
  const MurvaneKeyOperation expected_ops[] = {MurvaneKeyOperation::Sign, MurvaneKeyOperation::Verify};
  ASSERT_EQ(stored.key_operations.size(), 4u);
  EXPECT_EQ(stored.key_operations[0], MurvaneRegisteredLabelKeyOperation{expected_ops[0]});
  EXPECT_EQ(stored.key_operations[1], MurvaneRegisteredLabelKeyOperation{expected_ops[1]});
  EXPECT_EQ(stored.key_operations[2], MurvaneRegisteredLabelKeyOperation{std::string("b")});
  EXPECT_EQ(stored.key_operations[3], MurvaneRegisteredLabelKeyOperation{std::string("aa")});
  EXPECT_EQ(stored.algorithm, MurvaneRegisteredLabelWithPrivateAlgorithm{MurvaneAlgorithm::ES256});

  const cose::CoseKey back = key_to_cose(std::move(stored));
  // The NaN defeats ==, so compare everything else directly and the NaN by its bits.
  EXPECT_EQ(back.key_type, key.key_type);
  EXPECT_EQ(back.key_id, key.key_id);
  EXPECT_EQ(back.algorithm, key.algorithm);
  EXPECT_EQ(back.key_operations, key.key_operations);
  EXPECT_EQ(back.base_iv, key.base_iv);
  // Equal sizes are required before the loop indexes both lists with the same k.
  ASSERT_EQ(back.params.size(), key.params.size());
  for (std::size_t k = 0; k < key.params.size(); ++k) {
    EXPECT_EQ(back.params[k].first, key.params[k].first) << k;
    // Parameter 4 is the one with the NaN inside. Its label has been compared like the others, and
    // its value is taken apart after the loop.
    if (k != 4) {
      EXPECT_EQ(back.params[k].second, key.params[k].second) << k;
    }
  }
  // Goes down through tag 24 and tag 0 to the array. If a level came back as another kind of
  // value, std::get would throw and the test would fail.
  const auto& outer = std::get<cose::CborTag>(back.params[4].second);
  const auto& inner = std::get<cose::CborTag>(*outer.value);
  const auto& items = std::get<cose::CborArray>(*inner.value);
  EXPECT_EQ(outer.number, 24u);
  EXPECT_EQ(items[0], CborValue(true));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(items[1])), 0x7ff0000000000abcULL);
}

TEST(KeyConversion, StoredKeyOperationsBecomeTheOrderedSet) {
  MurvaneKey stored;
  // Five stored operations become four, since the set holds the repeated Verify once.
  stored.key_operations = {MurvaneKeyOperation::Verify, MurvaneKeyOperation::Sign, MurvaneKeyOperation::Verify,
                           std::string("b"), std::string("aa")};
  const cose::CoseKey key = key_to_cose(stored);
  // Copied into a vector so that the order is checked too. An expected set would sort itself and
  // hide a wrong order.
  const std::vector<cose::KeyOperationLabel> ops(key.key_operations.begin(), key.key_operations.end());
  const std::vector<cose::KeyOperationLabel> expected = {cose::KeyOperation::Sign, cose::KeyOperation::Verify,
                                                         std::string("b"), std::string("aa")};
  EXPECT_EQ(ops, expected);
}

TEST(KeyConversion, AlgorithmForms) {
  using Stored = std::optional<MurvaneRegisteredLabelWithPrivateAlgorithm>;
  // Each row goes from model to stored and then to back. The two ends differ only for -20, whose
  // number is replaced by Reserved on the way.
  struct Case {
    const char* name;
    std::optional<cose::AlgorithmLabel> model;
    Stored stored;
    std::optional<cose::AlgorithmLabel> back;
  };
  const Case kCases[] = {
      {"ES256", cose::Algorithm::ES256, MurvaneAlgorithm::ES256, cose::Algorithm::ES256},
      {"registered outside the table", static_cast<cose::Algorithm>(-20), MurvaneAlgorithm::Reserved,
       cose::Algorithm::Reserved},
      {"private use", cose::PrivateUseAlgorithm{-70000}, Stored{std::int64_t{-70000}}, cose::PrivateUseAlgorithm{-70000}},
      {"text", std::string("x"), Stored{std::string("x")}, std::string("x")},
      {"absent", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    cose::CoseKey key;
    key.algorithm = c.model;
    MurvaneKey stored = key_from_cose(key);
    EXPECT_EQ(stored.algorithm, c.stored) << c.name;
    EXPECT_EQ(key_to_cose(stored).algorithm, c.back) << c.name;
  }
  // Fixes the border of the private-use range: -65537 lies inside it, and -65536 does not.
  EXPECT_EQ(cose::algorithm_from_number(-65537), cose::AlgorithmLabel{cose::PrivateUseAlgorithm{-65537}});
  EXPECT_EQ(cose::algorithm_from_number(-65536), cose::AlgorithmLabel{static_cast<cose::Algorithm>(-65536)});
}

TEST(ParameterLookups, PrivateKeyAndMlDsaAlgorithm) {
  // Text under the integer -4 and bytes under the text "-4" both stand before the real match, the
  // fourth entry. The later 0x0c shows that the first match wins.
  const StoredParams d_params = {{-1, MurvaneInteger{integer_bytes(1)}},
                                 {-4, std::string("x")},
                                 {std::string("-4"), base::SecretBytes{9}},
                                 {-4, base::SecretBytes{0x0a, 0x0b}},
                                 {-4, base::SecretBytes{0x0c}}};
  EXPECT_EQ(find_private_key_param(d_params), base::SecretBytes({0x0a, 0x0b}));
  EXPECT_EQ(find_private_key_param({{-1, MurvaneInteger{integer_bytes(1)}}, {-2, base::SecretBytes{1}}}), std::nullopt);
  EXPECT_EQ(find_private_key_param({{std::string("-4"), base::SecretBytes{1}}}), std::nullopt);
  EXPECT_EQ(find_private_key_param({}), std::nullopt);

  // The lookup uses only the length of the public key, so the filler byte has no meaning.
  auto pub = [](std::size_t n) { return std::pair<MurvaneLabel, MurvaneValue>{-1, base::SecretBytes(n, 1)}; };
  const std::pair<MurvaneLabel, MurvaneValue> priv{-2, base::SecretBytes(32, 2)};
  struct Case {
    const char* name;
    StoredParams params;
    std::optional<MurvaneAlgorithm> expected;
  };
  // The row with 1953 bytes is one over the ML_DSA_65 length and shows that lengths must match
  // exactly. Two rows put another -1 before a 1952-byte key: an integer is skipped, but a 10-byte
  // string ends the search.
  const Case kCases[] = {
      {"44", {pub(1312), priv}, MurvaneAlgorithm::ML_DSA_44},
      {"65, private first", {priv, pub(1952)}, MurvaneAlgorithm::ML_DSA_65},
      {"87", {pub(2592), priv}, MurvaneAlgorithm::ML_DSA_87},
      {"no private part", {pub(1952)}, std::nullopt},
      {"1953 bytes", {pub(1953), priv}, std::nullopt},
      {"integer -1 passed over for later bytes", {{-1, MurvaneInteger{integer_bytes(5)}}, pub(1952), priv},
       MurvaneAlgorithm::ML_DSA_65},
      {"only the first byte-string -1 counts", {pub(10), pub(1952), priv}, std::nullopt},
      {"private part not bytes", {pub(1952), {-2, std::string("x")}}, std::nullopt},
      {"text labels", {{std::string("-1"), base::SecretBytes(1952, 1)}, priv}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(mldsa_algorithm_from_cose_key(c.params), c.expected) << c.name;
}

}  // namespace
}  // namespace passkey::murvanepasskey
