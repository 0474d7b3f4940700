/*
 * Checks the public key and signature interface from three sides: fixed digests from a table, live
 * comparison with two independent implementations, and inputs that must be refused. The table and
 * the comparisons pin down exact bytes for keys and deterministic signatures, while hedged
 * signatures, which differ on each call, can only be checked by verifying them. The live tests
 * send batches of JSON requests and pick the answers out by position, so the order of requests and
 * the indices used later must change together. They are skipped when their oracle cannot be
 * started. The refusal tests start from a valid signature or key and change one thing at a time.
 */
#include "common/mldsa/mldsa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/crypto/digest.h"
#include "common/encoding/hex.h"
#include "common/mldsa/oracle_client.h"

namespace mldsa {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct SetInfo {
  ParameterSet set;
  const char* name;  // as the oracles and the table spell it
  // The most hint indices a signature of this set may carry, and so the number of index slots in
  // its encoding.
  std::size_t omega;
  // The number of polynomials in the hint, each with one running count; t0 has the same number.
  std::size_t k;
};
const SetInfo kSets[] = {
    {ParameterSet::MlDsa44, "44", 80, 4},
    {ParameterSet::MlDsa65, "65", 55, 6},
    {ParameterSet::MlDsa87, "87", 75, 8},
};

// Repeatable test data from a seeded generator, keeping the low byte of each 64-bit output. Not a
// source for real keys.
Bytes random_bytes(std::mt19937_64& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// The input must hold at least 32 bytes, since copy_n does not look at its length; anything after
// the first 32 is ignored.
std::array<std::uint8_t, kSeedSize> seed_of(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kSeedSize> seed{};
  std::copy_n(bytes.begin(), kSeedSize, seed.begin());
  return seed;
}

// A lone dash stands for an empty message, because reading fields with >> cannot yield an empty
// one. Other text must be valid hex, as the decoded result is used without a test.
Bytes unhex(const std::string& text) { return text == "-" ? Bytes{} : *encoding::hex_decode(text); }
std::string hex(std::span<const std::uint8_t> bytes) { return encoding::hex_encode(bytes); }
std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex(crypto::sha256(bytes)); }

// The hint encoding at the end of a signature: omega indices, then k running counts.
std::uint8_t* hint_area(Bytes& sig, const SetInfo& info) {
  // For ML-DSA-44 this is offset 2420 - 80 - 4 = 2336. Slots 0 to omega - 1 hold the indices and
  // slot omega + i holds the number of indices used up to and including polynomial i.
  return sig.data() + sig.size() - info.omega - info.k;
}

TEST(MlDsa, Sizes) {
  struct Case {
    ParameterSet set;
    std::size_t public_key, expanded, signature;
  };
  const Case kCases[] = {
      {ParameterSet::MlDsa44, 1312, 2560, 2420},
      {ParameterSet::MlDsa65, 1952, 4032, 3309},
      {ParameterSet::MlDsa87, 2592, 4896, 4627},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.set));
    EXPECT_EQ(public_key_size(c.set), c.public_key);
    EXPECT_EQ(expanded_private_key_size(c.set), c.expanded);
    EXPECT_EQ(signature_size(c.set), c.signature);
    // A real key pair and signature are measured too, so the size functions cannot agree with the
    // table while the encoders write something else.
    const auto key = PrivateKey::generate(c.set);
    EXPECT_EQ(key.public_key().bytes().size(), c.public_key);
    EXPECT_EQ(key.expanded().size(), c.expanded);
    EXPECT_EQ(key.sign({}).size(), c.signature);
  }
}

// Keys from fixed seeds and deterministic signatures, as @noble/post-quantum 0.8.0 computes
// them (testdata/regenerate.sh rebuilds the table). The expanded keys, read back, sign alike.
TEST(MlDsa, KnownAnswersFromTable) {
  std::ifstream in(std::string(KELTO_MLDSA_TESTDATA_DIR) + "/mldsa_vectors.txt");
  ASSERT_TRUE(in) << "testdata/mldsa_vectors.txt is missing";
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string set_name, seed_hex, message_hex, pk_digest, sk_digest, sig_digest;
    // A row with too few fields leaves the remaining strings empty, and the digest comparisons
    // below then fail.
    fields >> set_name >> seed_hex >> message_hex >> pk_digest >> sk_digest >> sig_digest;
    SCOPED_TRACE("row " + std::to_string(rows) + ": ML-DSA-" + set_name + " seed " + seed_hex);
    const auto* info = std::find_if(std::begin(kSets), std::end(kSets),
                                    [&](const SetInfo& s) { return set_name == s.name; });
    // Stops here on an unknown set name, since info would otherwise point past the end of kSets
    // when it is used below.
    ASSERT_NE(info, std::end(kSets));
    const Bytes seed = unhex(seed_hex);
    const Bytes message = unhex(message_hex);

    const auto key = PrivateKey::from_seed(info->set, seed_of(seed));
    EXPECT_EQ(sha256_hex(key.public_key().bytes()), pk_digest);
    EXPECT_EQ(sha256_hex(key.expanded()), sk_digest);
    const auto signature = key.sign_deterministic(message);
    EXPECT_EQ(sha256_hex(signature), sig_digest);
    EXPECT_TRUE(key.public_key().verify(message, signature));

    // Reading the expanded form takes the other path through from_bytes, so the same digest shows
    // that nothing needed for signing is lost in the encoding.
    const auto expanded = PrivateKey::from_bytes(info->set, key.expanded());
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(sha256_hex(expanded->sign_deterministic(message)), sig_digest);
    ++rows;
  }
  // Without this count an empty or shortened table would pass, as the loop would simply check
  // fewer rows. Adding rows to the table means changing it.
  EXPECT_EQ(rows, 15);
}

// Live comparison with noble on fresh random seeds and messages: identical keys and
// deterministic signatures; each side verifies the other's hedged signatures.
TEST(MlDsa, AgreesWithNoble) {
  const auto oracle = testing::noble_oracle();
  if (!oracle) GTEST_SKIP() << "noble oracle unavailable: " << oracle.error();

  // The seed differs on every run, so the traces below print the key seed to identify a failing
  // trial.
  std::mt19937_64 rng(std::random_device{}());
  struct Trial {
    const SetInfo* info;
    Bytes seed, message;
  };
  std::vector<Trial> trials;
  for (const auto& info : kSets) {
    // Three trials for each of the three sets, nine in all, with message lengths from 0 to 299
    // bytes.
    for (int i = 0; i < 3; ++i)
      trials.push_back({&info, random_bytes(rng, 32), random_bytes(rng, rng() % 300)});
  }

  // Two batches are needed because the signing and verifying requests in the second carry the keys
  // returned by the first.
  nlohmann::json first = nlohmann::json::array();
  for (const auto& t : trials)
    first.push_back({{"op", "keygen"}, {"set", t.info->name}, {"seed", hex(t.seed)}});
  const auto keys = testing::ask(*oracle, first);

  nlohmann::json second = nlohmann::json::array();
  std::vector<Bytes> ours_hedged;
  // Each trial adds exactly three requests: deterministic sign, hedged sign, verify. The answers
  // for trial i are therefore at 3i, 3i + 1 and 3i + 2; trial 2 reads results 6, 7 and 8.
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const auto& t = trials[i];
    const auto key = PrivateKey::from_seed(t.info->set, seed_of(t.seed));
    ours_hedged.push_back(key.sign(t.message));
    const std::string sk = keys[i]["private_key"];
    second.push_back({{"op", "sign"},
                      {"set", t.info->name},
                      {"private_key", sk},
                      {"message", hex(t.message)},
                      {"deterministic", true}});
    second.push_back({{"op", "sign"},
                      {"set", t.info->name},
                      {"private_key", sk},
                      {"message", hex(t.message)},
                      {"deterministic", false}});
    second.push_back({{"op", "verify"},
                      {"set", t.info->name},
                      {"public_key", keys[i]["public_key"]},
                      {"message", hex(t.message)},
                      {"signature", hex(ours_hedged.back())}});
  }
  const auto results = testing::ask(*oracle, second);

  for (std::size_t i = 0; i < trials.size(); ++i) {
    const auto& t = trials[i];
    SCOPED_TRACE(std::string("ML-DSA-") + t.info->name + " seed " + hex(t.seed));
    // Expanded again from the seed, so our keys and deterministic signature come from our code
    // alone and not from the oracle's answer.
    const auto key = PrivateKey::from_seed(t.info->set, seed_of(t.seed));
    EXPECT_EQ(hex(key.public_key().bytes()), keys[i]["public_key"].get<std::string>());
    EXPECT_EQ(hex(key.expanded()), keys[i]["private_key"].get<std::string>());
    EXPECT_EQ(hex(key.sign_deterministic(t.message)), results[3 * i]["signature"].get<std::string>());
    const Bytes noble_hedged = unhex(results[3 * i + 1]["signature"]);
    // Hedged signatures have no expected bytes, so noble's is verified here and ours was sent to
    // noble for the same check.
    EXPECT_TRUE(key.public_key().verify(t.message, noble_hedged));
    EXPECT_TRUE(results[3 * i + 2]["valid"].get<bool>()) << "noble refused our hedged signature";
  }
}

// Python's cryptography (OpenSSL's ML-DSA underneath): same public keys from the seed, and
// each side verifies the other's hedged signatures and refuses an altered one.
TEST(MlDsa, AgreesWithPythonCryptography) {
  const auto oracle = testing::python_oracle();
  if (!oracle) GTEST_SKIP() << "Python oracle unavailable: " << oracle.error();

  std::mt19937_64 rng(std::random_device{}());
  for (const auto& info : kSets) {
    SCOPED_TRACE(std::string("ML-DSA-") + info.name);
    const Bytes seed = random_bytes(rng, 32);
    const Bytes message = random_bytes(rng, 69);
    const auto key = PrivateKey::from_seed(info.set, seed_of(seed));
    const Bytes ours = key.sign(message);
    Bytes altered = ours;
    // Flipping one bit guarantees a real change, whatever byte is picked. The position is random,
    // so over many runs the challenge, z and hint parts are all hit.
    altered[rng() % altered.size()] ^= 0x10;
    const std::string pk = hex(key.public_key().bytes());
    // Four requests whose answers are read below by index: 0 the public key, 1 the oracle's
    // signature, 2 the verdict on our signature, 3 the verdict on the altered one.
    const auto results = testing::ask(
        *oracle, nlohmann::json::array(
                     {{{"op", "keygen"}, {"set", info.name}, {"seed", hex(seed)}},
                      {{"op", "sign"}, {"set", info.name}, {"seed", hex(seed)}, {"message", hex(message)}},
                      {{"op", "verify"},
                       {"set", info.name},
                       {"public_key", pk},
                       {"message", hex(message)},
                       {"signature", hex(ours)}},
                      {{"op", "verify"},
                       {"set", info.name},
                       {"public_key", pk},
                       {"message", hex(message)},
                       {"signature", hex(altered)}}}));
    EXPECT_EQ(results[0]["public_key"].get<std::string>(), pk);
    EXPECT_TRUE(key.public_key().verify(message, unhex(results[1]["signature"])));
    EXPECT_TRUE(results[2]["valid"].get<bool>());
    EXPECT_FALSE(results[3]["valid"].get<bool>());
  }
}

TEST(MlDsa, HedgedAndDeterministicSigning) {
  for (const auto& info : kSets) {
    SCOPED_TRACE(info.name);
    const auto key = PrivateKey::generate(info.set);
    const Bytes message = {1, 2, 3};
    const auto a = key.sign(message), b = key.sign(message);
    // The two calls draw separate 32-byte random values, so equal signatures would mean that the
    // randomness does not reach the signing.
    EXPECT_NE(a, b);
    EXPECT_TRUE(key.public_key().verify(message, a));
    EXPECT_TRUE(key.public_key().verify(message, b));
    EXPECT_EQ(key.sign_deterministic(message), key.sign_deterministic(message));
    EXPECT_TRUE(key.public_key().verify(message, key.sign_deterministic(message)));
  }
}

// Each mutation of a valid signature, message or key must be refused.
TEST(MlDsa, RefusesAlteredSignatures) {
  struct Case {
    const char* name;
    // Alters the signature; returns false when it does not apply to this signature.
    bool (*alter)(Bytes& sig, const SetInfo& info);
  };
  const Case kCases[] = {
      {"challenge bit flipped",
       [](Bytes& s, const SetInfo&) {
         // The signature starts with the challenge hash, so byte 0 belongs to it in every set.
         s[0] ^= 1;
         return true;
       }},
      {"z bit flipped",
       [](Bytes& s, const SetInfo&) {
         // The challenge hash takes at most 64 bytes, so byte 100 lies within z for all three
         // sets.
         s[100] ^= 0x20;
         return true;
       }},
      {"z coefficient at gamma1",
       [](Bytes& s, const SetInfo& info) {
         // Encoded value 0 is the coefficient gamma1, outside the bound gamma1 - beta.
         const std::size_t first_z = info.set == ParameterSet::MlDsa44   ? 32
                                     : info.set == ParameterSet::MlDsa65 ? 48
                                                                         : 64;
         // Clears exactly one packed coefficient. It takes 18 bits in ML-DSA-44, two bytes and the
         // low 2 bits of the third (mask 0xFC), and 20 bits in the other sets, two bytes and the
         // low 4 bits (mask 0xF0). The neighbouring coefficient stays as it was.
         s[first_z] = 0;
         s[first_z + 1] = 0;
         s[first_z + 2] &= info.set == ParameterSet::MlDsa44 ? 0xFC : 0xF0;
         return true;
       }},
      {"truncated",
       [](Bytes& s, const SetInfo&) {
         s.pop_back();
         return true;
       }},
      {"extended",
       [](Bytes& s, const SetInfo&) {
         s.push_back(0);
         return true;
       }},
      {"empty",
       [](Bytes& s, const SetInfo&) {
         s.clear();
         return true;
       }},
      {"hint count above omega",
       [](Bytes& s, const SetInfo& info) {
         // The last running count is the total number of hints. One above omega, 81 for ML-DSA-44,
         // would make a careless decoder read the counts themselves as indices.
         hint_area(s, info)[info.omega + info.k - 1] = static_cast<std::uint8_t>(info.omega + 1);
         return true;
       }},
      {"hint counts decreasing",
       [](Bytes& s, const SetInfo& info) {
         std::uint8_t* y = hint_area(s, info);
         // The first count is about to become one more than the second. With the second below
         // omega the new value is still at most omega, so the fault is the order of the counts and
         // not their size: a second count of 30 gives a first of 31.
         if (y[info.omega + 1] >= info.omega) return false;
         y[info.omega] = static_cast<std::uint8_t>(y[info.omega + 1] + 1);
         return true;
       }},
      {"hint indices not increasing",
       [](Bytes& s, const SetInfo& info) {
         std::uint8_t* y = hint_area(s, info);
         // Looks for the first polynomial with at least two indices. The step sets start to the
         // end of polynomial i and then advances i, so start is where the next polynomial's
         // indices begin.
         for (std::size_t i = 0, start = 0; i < info.k; start = y[info.omega + i++]) {
           if (y[info.omega + i] >= start + 2) {
             // Indices within one polynomial must rise strictly, so a repeated one is already an
             // error. Accepting it would give the same hint a second encoding.
             y[start + 1] = y[start];
             return true;
           }
         }
         return false;
       }},
      {"hint padding not zero",
       [](Bytes& s, const SetInfo& info) {
         std::uint8_t* y = hint_area(s, info);
         const std::size_t used = y[info.omega + info.k - 1];
         // When all omega slots are in use there is no padding to spoil.
         if (used >= info.omega) return false;
         y[info.omega - 1] = 1;
         return true;
       }},
      {"hint added",
       [](Bytes& s, const SetInfo& info) {
         std::uint8_t* y = hint_area(s, info);
         const std::size_t used = y[info.omega + info.k - 1];
         // The new index needs a free slot, an existing index to follow, and room above that
         // index, since 255 is the highest coefficient position.
         if (used >= info.omega || used == 0 || y[used - 1] == 255) return false;
         // The encoding stays well formed: the index is larger than the one before it and the
         // total is still within omega. Decoding therefore succeeds, and the refusal has to come
         // from the recomputed challenge.
         y[used] = static_cast<std::uint8_t>(y[used - 1] + 1);
         y[info.omega + info.k - 1] = static_cast<std::uint8_t>(used + 1);
         return true;
       }},
  };
  for (const auto& info : kSets) {
    // A fixed seed and deterministic signing give the same signature on every run, so whether a
    // mutation applies does not vary from one run to the next.
    const auto key = PrivateKey::from_seed(info.set, seed_of(Bytes(32, 7)));
    const auto pk = key.public_key();
    const Bytes message = {'p', 'a', 's', 's', 'k', 'e', 'y'};
    const Bytes good = key.sign_deterministic(message);
    // The unaltered signature has to pass first, or the refusals below would prove nothing.
    ASSERT_TRUE(pk.verify(message, good));
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string("ML-DSA-") + info.name + ": " + c.name);
      // Every mutation starts from a fresh copy, so their effects do not add up.
      Bytes sig = good;
      ASSERT_TRUE(c.alter(sig, info)) << "mutation does not apply to this fixture";
      EXPECT_FALSE(pk.verify(message, sig));
    }
    SCOPED_TRACE(std::string("ML-DSA-") + info.name);
    Bytes other_message = message;
    other_message.push_back(0);
    EXPECT_FALSE(pk.verify(other_message, good));
    // The same message and signature under the key of another seed.
    EXPECT_FALSE(PrivateKey::from_seed(info.set, seed_of(Bytes(32, 8))).public_key().verify(message, good));
  }
  // A signature of one set is not read under another.
  const auto key44 = PrivateKey::from_seed(ParameterSet::MlDsa44, seed_of(Bytes(32, 7)));
  // The two sets have different signature lengths, 2420 and 3309 bytes, so the length test refuses
  // this one.
  EXPECT_FALSE(PrivateKey::from_seed(ParameterSet::MlDsa65, seed_of(Bytes(32, 7)))
                   .public_key()
                   .verify({}, key44.sign({})));
}

TEST(MlDsa, KeyLengths) {
  for (const auto& info : kSets) {
    SCOPED_TRACE(info.name);
    const std::size_t pk = public_key_size(info.set), sk = expanded_private_key_size(info.set);
    // 31 and 33 surround the seed length; 32 is left out because it is valid for a private key.
    // The others sit one byte either side of this set's key sizes, or add a seed's length to the
    // largest expanded key.
    for (std::size_t length : {std::size_t{0}, std::size_t{31}, std::size_t{33}, std::size_t{64}, pk - 1,
                               pk + 1, sk - 1, sk + 1, std::size_t{4896} + 32}) {
      SCOPED_TRACE(length);
      EXPECT_EQ(PublicKey::from_bytes(info.set, Bytes(length, 1)).error(), KeyError::WrongLength);
      EXPECT_EQ(PrivateKey::from_bytes(info.set, Bytes(length, 1)).error(), KeyError::WrongLength);
    }
    // Arbitrary bytes will do, because only the length of a public key is checked on reading.
    EXPECT_TRUE(PublicKey::from_bytes(info.set, Bytes(pk, 1)).has_value());
    // The expanded length of another set is refused too.
    for (const auto& other : kSets) {
      // For its own set the length would be right, and an all-zero key would be judged on its
      // content instead.
      if (other.set == info.set) continue;
      EXPECT_EQ(PrivateKey::from_bytes(info.set, Bytes(expanded_private_key_size(other.set), 0)).error(),
                KeyError::WrongLength);
    }
  }
  EXPECT_EQ(error_message(KeyError::WrongLength), "ML-DSA key has the wrong length");
  EXPECT_EQ(error_message(KeyError::Malformed), "ML-DSA private key is malformed");
}

// Stored private keys: the seed, or the expanded form as KeyGen makes it and nothing else.
TEST(MlDsa, StoredPrivateKeys) {
  for (const auto& info : kSets) {
    SCOPED_TRACE(info.name);
    const Bytes seed(32, 0x42);
    const auto key = PrivateKey::from_seed(info.set, seed_of(seed));
    const auto stored = key.seed();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(Bytes(stored->begin(), stored->end()), seed);

    const auto from_seed_bytes = PrivateKey::from_bytes(info.set, seed);
    ASSERT_TRUE(from_seed_bytes.has_value());
    EXPECT_EQ(from_seed_bytes->public_key(), key.public_key());

    const auto expanded = key.expanded();
    const auto read = PrivateKey::from_bytes(info.set, expanded);
    ASSERT_TRUE(read.has_value());
    // The expanded encoding does not contain the seed, so a key read from it has none to give
    // back.
    EXPECT_FALSE(read->seed().has_value());
    EXPECT_EQ(read->expanded(), expanded);
    EXPECT_EQ(read->public_key(), key.public_key());

    // s1 follows rho (32 bytes), K (32 bytes) and tr (64 bytes).
    const std::size_t s1_offset = 128;
    // t0 comes last: k polynomials of 256 coefficients at 13 bits, which is 32 * 13 = 416 bytes
    // each. For ML-DSA-44 it starts at 2560 - 4 * 416 = 896, and the byte just before it is the
    // last one of s2.
    const std::size_t t0_offset = expanded.size() - 32 * 13 * info.k;
    struct Case {
      const char* name;
      std::size_t offset;
      std::uint8_t value;  // written over the byte
    };
    // The first two cases break the range check: coefficients of s1 and s2 are packed in 3 or 4
    // bits, and a group of all ones is above the largest permitted value. The others spoil the
    // agreement between the parts: rho and s1 determine t0, and tr is a hash of the public key, so
    // changing one of them leaves the rest no longer matching.
    const Case kCases[] = {
        {"s1 coefficient out of range", s1_offset, 0xFF},
        {"s2 coefficient out of range", t0_offset - 1, 0xFF},
        {"tr altered", 64, static_cast<std::uint8_t>(expanded[64] ^ 1)},
        {"rho altered", 0, static_cast<std::uint8_t>(expanded[0] ^ 1)},
        {"t0 altered", t0_offset + 5, static_cast<std::uint8_t>(expanded[t0_offset + 5] ^ 4)},
        {"s1 altered within range", s1_offset, static_cast<std::uint8_t>(expanded[s1_offset] ^ 1)},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      auto bad = expanded;
      bad[c.offset] = c.value;
      // Makes sure the overwritten byte really differs, since an unchanged key would be accepted.
      ASSERT_NE(bad, expanded);
      EXPECT_EQ(PrivateKey::from_bytes(info.set, bad).error(), KeyError::Malformed);
    }
  }
}

}  // namespace
}  // namespace mldsa
