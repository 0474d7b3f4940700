#pragma once

// The COSE key model (RFC 9052, section 7) that passkey creation and assertion work with, and
// the CBOR values (RFC 8949) of its parameters. It carries EC2 keys (-1 crv, -2 x, -3 y, -4 d),
// OKP keys (-1 crv, -2 x, -4 d) and AKP keys (-1 public, -2 private) alike: every parameter
// other than the five common ones is a (label, value) pair in `params`.
//
// Byte strings of values are wiped containers: a parameter may hold a private key.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/cose/box.h"

namespace passkey::cose {

// A CBOR integer: any value from -2^64 to 2^64-1.
using Int128 = __int128;

struct CborValue;

struct CborNull {
  friend bool operator==(const CborNull&, const CborNull&) = default;
};

struct CborTag {
  std::uint64_t number = 0;
  Box<CborValue> value;
  friend bool operator==(const CborTag&, const CborTag&) = default;
};

using CborArray = std::vector<CborValue>;
// Entries in order; duplicate keys stay.
using CborMap = std::vector<std::pair<CborValue, CborValue>>;

// One CBOR data item. Alternatives in this order: integer, byte string, float, text, boolean,
// null, tag, array, map.
struct CborValue
    : std::variant<Int128, base::SecretBytes, double, std::string, bool, CborNull, CborTag, CborArray, CborMap> {
  using variant::variant;
  friend bool operator==(const CborValue&, const CborValue&) = default;
};

// Registered COSE key types (IANA COSE Key Types); the value is the COSE number.
enum class KeyType : std::int64_t {
  Reserved = 0,
  OKP = 1,
  EC2 = 2,
  RSA = 3,
  Symmetric = 4,
  HSS_LMS = 5,
  WalnutDSA = 6,
  AKP = 7,
};

// A registered COSE algorithm (IANA COSE Algorithms) by its number. The type is open: any
// registered number may be held; the constants name the ones passkeys use.
enum class Algorithm : std::int64_t {
  Reserved = 0,
  ES256 = -7,
  EdDSA = -8,
  ESP256 = -9,
  Ed25519 = -19,
  ES384 = -35,
  ES512 = -36,
  PS256 = -37,
  ML_DSA_44 = -48,
  ML_DSA_65 = -49,
  ML_DSA_87 = -50,
  RS256 = -257,
};

// A private-use algorithm number (the registry reserves the integers below -65536).
struct PrivateUseAlgorithm {
  std::int64_t number = 0;
  friend bool operator==(const PrivateUseAlgorithm&, const PrivateUseAlgorithm&) = default;
};

// Registered COSE key operations (RFC 9052, table 5); the value is the COSE number.
enum class KeyOperation : std::int64_t {
  Sign = 1,
  Verify = 2,
  Encrypt = 3,
  Decrypt = 4,
  WrapKey = 5,
  UnwrapKey = 6,
  DeriveKey = 7,
  DeriveBits = 8,
  MacCreate = 9,
  MacVerify = 10,
};

using KeyTypeLabel = std::variant<KeyType, std::string>;
using AlgorithmLabel = std::variant<PrivateUseAlgorithm, Algorithm, std::string>;
using KeyOperationLabel = std::variant<KeyOperation, std::string>;
// A parameter label: an integer or a text.
using Label = std::variant<std::int64_t, std::string>;

// True for the numbers the registry leaves to private use.
constexpr bool is_private_use_algorithm(std::int64_t number) { return number < -65536; }

// The algorithm label of a number: private use below -65536, registered otherwise.
AlgorithmLabel algorithm_from_number(std::int64_t number);

// The model's label order: registered members before texts, registered members by COSE number,
// texts by length (shorter first), then by their bytes.
struct KeyOperationOrder {
  bool operator()(const KeyOperationLabel& a, const KeyOperationLabel& b) const;
};

// An ordered set: equal labels are one member.
using KeyOperations = std::set<KeyOperationLabel, KeyOperationOrder>;

struct CoseKey {
  KeyTypeLabel key_type = KeyType::Reserved;
  std::vector<std::uint8_t> key_id;  // empty: no key id
  std::optional<AlgorithmLabel> algorithm;
  KeyOperations key_operations;
  std::vector<std::uint8_t> base_iv;  // empty: no Base IV
  std::vector<std::pair<Label, CborValue>> params;  // in order, duplicates allowed

  friend bool operator==(const CoseKey&, const CoseKey&) = default;
};

}  // namespace passkey::cose
