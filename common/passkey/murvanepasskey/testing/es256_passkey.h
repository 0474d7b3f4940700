#pragma once

// The ES256 passkey that creation makes, as the stored-format tests and benchmarks use it: an EC2
// key with -1 curve, -2 x, -3 y, -4 d, a 16-byte credential id, a 32-byte user handle, names of
// about 15 characters and one 32-byte PRF secret.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/records.h"

namespace passkey::murvanepasskey::testing {

// `n` bytes from `seed` on, about half of them above 0x7f.
inline base::SecretBytes filled(std::size_t n, std::uint8_t seed) {
  base::SecretBytes out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(seed + k * 37);
  return out;
}

inline MurvanePassKey es256_passkey() {
  MurvanePassKey p;
  p.key.key_type = MurvaneKeyType::EC2;
  p.key.algorithm = MurvaneAlgorithm::ES256;
  p.key.params = {{-1, MurvaneInteger{integer_bytes(1)}}, {-2, filled(32, 3)}, {-3, filled(32, 5)}, {-4, filled(32, 7)}};
  const auto cid = filled(16, 11);
  p.credential_id.assign(cid.begin(), cid.end());
  p.rp_id = "example.com";
  const auto uhd = filled(32, 13);
  p.user_handle = std::vector<std::uint8_t>(uhd.begin(), uhd.end());
  p.counter = 0;
  p.extensions.hmac_secret = MurvaneKeltoStoredHmacSecret{filled(32, 17), std::nullopt};
  p.user_display_name = "Example User 01";
  p.user_name = "user01@example1";
  return p;
}

}  // namespace passkey::murvanepasskey::testing
