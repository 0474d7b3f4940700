/*
 * Checks the sponge in three ways: against fixed answers, against itself with input and output cut
 * into pieces, and against OpenSSL's one-shot SHAKE on random data. The helpers shake and
 * openssl_shake take the same arguments, so their results compare directly. The generators have
 * fixed seeds, so a failing case can be repeated.
 */
#include "common/mldsa/shake.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "common/encoding/hex.h"

namespace mldsa {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes shake(Shake::Variant variant, const Bytes& input, std::size_t length) {
  Shake s(variant);
  s.absorb(input);
  Bytes out(length);
  s.squeeze(out);
  return out;
}

Bytes openssl_shake(Shake::Variant variant, const Bytes& input, std::size_t length) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes out(length);
  // The && chain stops at the first failing call, and the context is freed before the throw so
  // that it does not leak.
  const bool ok =
      EVP_DigestInit_ex(ctx, variant == Shake::Variant::Shake128 ? EVP_shake128() : EVP_shake256(),
                        nullptr) == 1 &&
      EVP_DigestUpdate(ctx, input.data(), input.size()) == 1 &&
      EVP_DigestFinalXOF(ctx, out.data(), out.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("OpenSSL SHAKE failed");
  return out;
}

TEST(Shake, KnownAnswers) {
  // Keccak-f[1600] of the zero state, first lane.
  std::array<std::uint64_t, 25> state{};
  keccak_f1600(state);
  EXPECT_EQ(state[0], 0xF1258F7940E1DDE7u);

  // With empty input the state holds nothing but padding when it is first permuted.
  EXPECT_EQ(encoding::hex_encode(shake(Shake::Variant::Shake128, {}, 32)),
            "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
  EXPECT_EQ(encoding::hex_encode(shake(Shake::Variant::Shake256, {}, 64)),
            "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"
            "d75dc4ddd8c0f200cb05019d67b592f6fc821c49479ab48640292eacb3b7c4be");
}

// Absorbing and squeezing in pieces (across lane and block boundaries) gives the one-shot bytes.
TEST(Shake, PiecesEqualOneShot) {
  // The sizes sit on and around the lane size 8 and the rates 136 and 168. For example {135, 1, 2}
  // stops one byte short of a SHAKE256 block, fills it exactly, then starts the next one.
  const std::vector<std::size_t> kPieces[] = {
      {1}, {7}, {8}, {13}, {135, 1, 2}, {136}, {167, 2}, {168}, {169}, {3, 300, 1},
  };
  std::mt19937_64 rng(1);
  Bytes input(1000);
  for (auto& b : input) b = static_cast<std::uint8_t>(rng());
  for (const auto variant : {Shake::Variant::Shake128, Shake::Variant::Shake256}) {
    // 2000 output bytes span 12 blocks of SHAKE128 or 15 of SHAKE256, so the permutation between
    // output blocks is exercised too.
    const Bytes whole = shake(variant, input, 2000);
    for (const auto& pieces : kPieces) {
      SCOPED_TRACE(testing::Message()
                   << "variant " << static_cast<int>(variant) << ", pieces starting " << pieces[0]);
      Shake s(variant);
      for (std::size_t at = 0, i = 0; at < input.size(); ++i) {
        // The sizes repeat in a cycle and the last piece is clipped to what remains. With {3, 300,
        // 1} three full cycles cover 912 bytes, then come 3 and a clipped 85.
        const std::size_t n = std::min(pieces[i % pieces.size()], input.size() - at);
        s.absorb(std::span(input).subspan(at, n));
        at += n;
      }
      Bytes out;
      for (std::size_t i = 0; out.size() < whole.size(); ++i) {
        Bytes piece(std::min(pieces[i % pieces.size()], whole.size() - out.size()));
        s.squeeze(piece);
        out.insert(out.end(), piece.begin(), piece.end());
      }
      EXPECT_EQ(out, whole);
    }
  }
}

TEST(Shake, MatchesOpenSslOnRandomInputs) {
  std::mt19937_64 rng(2);
  for (int round = 0; round < 300; ++round) {
    const auto variant = round % 2 ? Shake::Variant::Shake128 : Shake::Variant::Shake256;
    // The remainder can be 0, so empty input and, below, empty output are possible cases.
    Bytes input(rng() % 700);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    const std::size_t length = rng() % 800;
    SCOPED_TRACE(testing::Message() << "round " << round << ": input " << input.size() << ", output "
                                    << length);
    EXPECT_EQ(shake(variant, input, length), openssl_shake(variant, input, length));
  }
}

TEST(Shake, AbsorbAfterSqueezeThrows) {
  Shake s(Shake::Variant::Shake128);
  std::uint8_t out[4];
  // Squeezing with no absorb before it is allowed and ends the empty input, so the later absorb
  // must throw.
  s.squeeze(out);
  EXPECT_THROW(s.absorb(out), std::logic_error);
}

}  // namespace
}  // namespace mldsa
