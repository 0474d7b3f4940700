/*
 * Checks the payload codec and the trailer parser on byte vectors in memory, without files or real
 * signatures. A sample identity is encoded, then decoded whole, damaged in one place, or wrapped
 * in a hand-built trailer.
 */
#include "platform/security/code_identity.h"

#include <gtest/gtest.h>

namespace security {
namespace {

// Holds a true flag, a false flag and a text, so encoding it passes through the three entitlement
// kinds.
CodeIdentity sample() {
  CodeIdentity id;
  id.identifier = "com.example.app";
  id.teamIdentifier = "TEAM123456";
  id.entitlements["com.apple.security.app-sandbox"] = true;
  id.entitlements["flag.off"] = false;
  id.entitlements["com.apple.application-identifier"] = std::string("TEAM123456.com.example.app");
  id.certificateFields = {std::string(kDistributionIntermediateField), std::string(kDistributionLeafField)};
  id.executableSha256.fill(0xab);
  return id;
}

TEST(CodeIdentityPayload, RoundTrips) {
  auto id = sample();
  auto decoded = decode_payload(encode_payload(id));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, id);
}

TEST(CodeIdentityPayload, StrictDecodingRefusesDamagedPayloads) {
  auto good = encode_payload(sample());
  using Bytes = std::vector<std::uint8_t>;
  // Appends one field to a payload that decodes by itself. Field order is free for the decoder, so
  // a refusal comes from the added field.
  auto with_field = [&](std::uint8_t tag, Bytes value) {
    Bytes b = good;
    b.push_back(tag);
    b.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    b.push_back(static_cast<std::uint8_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes payload;
  };
  // The truncated case leaves 31 of the hash's 32 bytes. The key past the end claims 9 bytes where
  // 1 remains. The duplicate sets "flag.off" to true, while the sample has it false: the key alone
  // decides.
  const Case kCases[] = {
      {"empty", {}},
      {"bad magic", [&] { Bytes b = good; b[0] ^= 1; return b; }()},
      {"truncated field", Bytes(good.begin(), good.end() - 1)},
      {"second identifier", with_field(1, {'x'})},
      {"second hash", with_field(5, Bytes(32, 1))},
      {"unknown tag", with_field(9, {})},
      {"entitlement kind 3", with_field(3, {3, 0, 1, 'k'})},
      {"entitlement key past end", with_field(3, {1, 0, 9, 'k'})},
      {"flag entitlement with value", with_field(3, {1, 0, 1, 'k', 'v'})},
      {"duplicate entitlement", with_field(3, {1, 0, 8, 'f', 'l', 'a', 'g', '.', 'o', 'f', 'f'})},
      {"oversized", Bytes(kMaxPayloadSize + 1, 0)},
      {"magic only", Bytes(kPayloadMagic.begin(), kPayloadMagic.end())},
  };
  for (const auto& c : kCases) EXPECT_FALSE(decode_payload(c.payload)) << c.name;
}

TEST(CodeIdentityTrailer, SplitsImageAndTrailerAndRefusesBadLengths) {
  auto payload = encode_payload(sample());
  std::vector<std::uint8_t> file(100, 0x7f);
  file.insert(file.end(), payload.begin(), payload.end());
  // Filler bytes do as a signature because parse_trailer copies it without verifying.
  file.insert(file.end(), kSignatureSize, 0x11);
  auto n = static_cast<std::uint32_t>(payload.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(n >> shift));
  file.insert(file.end(), kTrailerMagic.begin(), kTrailerMagic.end());

  auto trailer = parse_trailer(file, file.size());
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->executableSize, 100u);
  EXPECT_EQ(trailer->identity, sample());

  // 64 bytes are enough for the length check, so it is the missing magic that gives Unsigned.
  std::vector<std::uint8_t> plain(64, 0);
  EXPECT_EQ(parse_trailer(plain, plain.size()).error(), TrailerError::Unsigned);
  auto huge = file;
  // Changes the top byte of the big-endian length, which makes it at least 0x7f000000.
  huge[huge.size() - kTrailerTailSize] = 0x7f;  // payload length far beyond the file
  EXPECT_EQ(parse_trailer(huge, huge.size()).error(), TrailerError::Malformed);
}

}  // namespace
}  // namespace security
