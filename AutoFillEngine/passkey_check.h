#pragma once

// Test helper: whether an assertion's signature verifies under the public key of a stored
// passkey, checked by OpenSSL on its own (the key's COSE "x" and "y" read from the record).

#include <cstdint>
#include <vector>

namespace AutoFillEngine::testing {

bool assertionVerifies(const std::vector<std::uint8_t>& storedPasskey, const std::vector<std::uint8_t>& authenticatorData,
                       const std::vector<std::uint8_t>& clientDataHash, const std::vector<std::uint8_t>& signature);

}  // namespace AutoFillEngine::testing
