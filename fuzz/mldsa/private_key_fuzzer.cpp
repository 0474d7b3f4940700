// Reading a stored private key (a passkey's COSE -2) from hostile bytes. First byte: parameter
// set; the rest is the key. Whatever is accepted must sign verifiably, and an expanded key must
// read back as the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/mldsa/mldsa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  constexpr mldsa::ParameterSet kSets[] = {mldsa::ParameterSet::MlDsa44, mldsa::ParameterSet::MlDsa65,
                                           mldsa::ParameterSet::MlDsa87};
  const mldsa::ParameterSet set = kSets[data[0] % 3];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto key = mldsa::PrivateKey::from_bytes(set, bytes);
  if (!key) {
    if (bytes.size() == mldsa::kSeedSize) std::abort();  // every seed is a key
    return 0;
  }
  if (bytes.size() != mldsa::kSeedSize) {
    const auto expanded = key->expanded();
    if (!std::equal(expanded.begin(), expanded.end(), bytes.begin(), bytes.end())) std::abort();
  }
  constexpr std::uint8_t kMessage[] = {'m'};
  if (!key->public_key().verify(kMessage, key->sign_deterministic(kMessage))) std::abort();
  return 0;
}
