#pragma once

// Conversion between the COSE key model and the stored key, and lookups on stored parameters.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/cose/cose_key.h"
#include "common/passkey/murvanepasskey/records.h"

namespace passkey::murvanepasskey {

using StoredParams = std::vector<std::pair<MurvaneLabel, MurvaneValue>>;

// The 16 little-endian two's-complement bytes of `value` (low 64 bits first).
std::vector<std::uint8_t> integer_bytes(cose::Int128 value);

// The stored form of a CBOR value; cannot fail.
MurvaneValue value_from_cbor(cose::CborValue value);

// The CBOR value of a stored value. An integer's "inner" is read as up to 16 little-endian
// bytes padded with zeros; one outside the CBOR range, or longer than 16 bytes, gives 0.
cose::CborValue value_to_cbor(MurvaneValue value);

// The stored form of a COSE key. A registered algorithm outside the 70 stored members
// becomes "Reserved".
MurvaneKey key_from_cose(const cose::CoseKey& key);

// The COSE key of a stored key; the key operations become the model's ordered set.
cose::CoseKey key_to_cose(MurvaneKey key);

// A copy of the first integer -4 ("d") parameter holding bytes; nothing when there is none.
std::optional<base::SecretBytes> find_private_key_param(const StoredParams& params);

// ML_DSA_44/65/87 from the length (1312/1952/2592) of the first integer -1 parameter holding
// bytes, provided some integer -2 parameter holds bytes; nothing otherwise. Cannot fail.
std::optional<MurvaneAlgorithm> mldsa_algorithm_from_cose_key(const StoredParams& params);

}  // namespace passkey::murvanepasskey
