/*
 * Checks digests against known vectors as hex text, and checks that a key owns its bytes through
 * copies, moves and later changes to the source. Both tests build their input from text with
 * `bytes`, and `hex` turns a digest back into text so that a mismatch prints readably.
 */
#include "platform/cryptokit/cryptokit.h"

#include <gtest/gtest.h>

#include <string_view>

namespace cryptokit {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string hex(std::span<const std::uint8_t> data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : data) {
    // The high nibble goes first, so 0xe3 becomes "e3"; the bytes are unsigned, which keeps both
    // indexes within 0 to 15.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(SHA256, PublishedVectors) {
  // FIPS 180-2 examples and the empty message.
  struct Case {
    std::string_view message;
    std::string_view digest;
  };
  const Case kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(hex(SHA256::hash(bytes(c.message)).bytes), c.digest) << c.message;
  }
}

TEST(SymmetricKey, KeepsACopyAndComparesByContent) {
  auto data = bytes("0123456789abcdef0123456789abcdef");
  SymmetricKey key(data);
  // Changing the source afterwards shows whether the key aliases it: its first byte must still
  // read '0'.
  data[0] = 'X';
  EXPECT_EQ(key.bitCount(), 256u);
  EXPECT_EQ(key.bytes()[0], '0');
  SymmetricKey copy = key;
  EXPECT_EQ(copy, key);
  EXPECT_FALSE(SymmetricKey(bytes("a")) == SymmetricKey(bytes("b")));
  // A shared prefix with a different length must also compare unequal.
  EXPECT_FALSE(SymmetricKey(bytes("a")) == SymmetricKey(bytes("aa")));
  SymmetricKey moved = std::move(copy);
  EXPECT_EQ(moved, key);
  EXPECT_EQ(copy.bitCount(), 0u);  // NOLINT: a moved-from key holds nothing
}

}  // namespace
}  // namespace cryptokit
