// Signature verification on hostile input. First byte: parameter set. Second byte, even: the
// rest is a signature checked under a fixed key and message (seeds hold valid ones, so the
// mutations land near valid encodings); odd: the rest is a public key, a one-byte message
// length, the message and the signature, all taken from the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/mldsa/mldsa.h"

namespace {

constexpr mldsa::ParameterSet kSets[] = {mldsa::ParameterSet::MlDsa44, mldsa::ParameterSet::MlDsa65,
                                         mldsa::ParameterSet::MlDsa87};
constexpr std::uint8_t kMessage[] = {'f', 'u', 'z', 'z'};

const mldsa::PublicKey& fixed_key(int index) {
  static const auto keys = [] {
    std::array<std::uint8_t, mldsa::kSeedSize> seed;
    seed.fill(1);
    return std::array{mldsa::PrivateKey::from_seed(kSets[0], seed).public_key(),
                      mldsa::PrivateKey::from_seed(kSets[1], seed).public_key(),
                      mldsa::PrivateKey::from_seed(kSets[2], seed).public_key()};
  }();
  return keys[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int index = data[0] % 3;
  const mldsa::ParameterSet set = kSets[index];
  std::span<const std::uint8_t> rest(data + 2, size - 2);
  if (data[1] % 2 == 0) {
    const bool valid = fixed_key(index).verify(kMessage, rest);
    // The fixed key accepts nothing of the wrong length.
    if (valid && rest.size() != mldsa::signature_size(set)) std::abort();
    return 0;
  }
  const std::size_t pk_size = mldsa::public_key_size(set);
  if (rest.size() < pk_size + 1) return 0;
  const auto key = mldsa::PublicKey::from_bytes(set, rest.first(pk_size));
  if (!key) std::abort();  // every string of that length is a public key
  rest = rest.subspan(pk_size);
  const std::size_t message_size = std::min<std::size_t>(rest[0], rest.size() - 1);
  const auto message = rest.subspan(1, message_size);
  key->verify(message, rest.subspan(1 + message_size));
  return 0;
}
