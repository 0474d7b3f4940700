#pragma once

// COSE labels of the stored key: the three closed member tables (key types, key operations,
// algorithms) and the four label unions built on them.
//
// In memory a member is its COSE number (the enumerator's value). Each member also has a
// name (its stored form) and an index (its position in the table).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace passkey::murvanepasskey {

enum class MurvaneKeyType : std::int64_t {
  Reserved = 0,
  OKP = 1,
  EC2 = 2,
  RSA = 3,
  Symmetric = 4,
  HSS_LMS = 5,
  WalnutDSA = 6,
  AKP = 7,
};

enum class MurvaneKeyOperation : std::int64_t {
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

// The 70 algorithms the stored format can name. Table (index) order is not number order.
enum class MurvaneAlgorithm : std::int64_t {
  RS1 = -65535,
  WalnutDSA = -260,
  RS512 = -259,
  RS384 = -258,
  RS256 = -257,
  ML_DSA_87 = -50,
  ML_DSA_65 = -49,
  ML_DSA_44 = -48,
  ES256K = -47,
  HSS_LMS = -46,
  SHAKE256 = -45,
  SHA_512 = -44,
  SHA_384 = -43,
  RSAES_OAEP_SHA_512 = -42,
  RSAES_OAEP_SHA_256 = -41,
  RSAES_OAEP_RFC_8017_default = -40,
  PS512 = -39,
  PS384 = -38,
  PS256 = -37,
  ES512 = -36,
  ES384 = -35,
  ECDH_SS_A256KW = -34,
  ECDH_SS_A192KW = -33,
  ECDH_SS_A128KW = -32,
  ECDH_ES_A256KW = -31,
  ECDH_ES_A192KW = -30,
  ECDH_ES_A128KW = -29,
  ECDH_SS_HKDF_512 = -28,
  ECDH_SS_HKDF_256 = -27,
  ECDH_ES_HKDF_512 = -26,
  ECDH_ES_HKDF_256 = -25,
  Ed25519 = -19,
  SHAKE128 = -18,
  SHA_512_256 = -17,
  SHA_256 = -16,
  SHA_256_64 = -15,
  SHA_1 = -14,
  Direct_HKDF_AES_256 = -13,
  Direct_HKDF_AES_128 = -12,
  Direct_HKDF_SHA_512 = -11,
  Direct_HKDF_SHA_256 = -10,
  EdDSA = -8,
  ES256 = -7,
  ESP256 = -9,
  Direct = -6,
  A256KW = -5,
  A192KW = -4,
  A128KW = -3,
  Reserved = 0,
  A128GCM = 1,
  A192GCM = 2,
  A256GCM = 3,
  HMAC_256_64 = 4,
  HMAC_256_256 = 5,
  HMAC_384_384 = 6,
  HMAC_512_512 = 7,
  AES_CCM_16_64_128 = 10,
  AES_CCM_16_64_256 = 11,
  AES_CCM_64_64_128 = 12,
  AES_CCM_64_64_256 = 13,
  AES_MAC_128_64 = 14,
  AES_MAC_256_64 = 15,
  ChaCha20Poly1305 = 24,
  AES_MAC_128_128 = 25,
  AES_MAC_256_128 = 26,
  AES_CCM_16_128_128 = 30,
  AES_CCM_16_128_256 = 31,
  AES_CCM_64_128_128 = 32,
  AES_CCM_64_128_256 = 33,
  IV_GENERATION = 34,
};

// One closed member table: names in index order and the COSE number of each.
template <class Member>
struct MemberTable {
  std::string_view enum_name;  // "MurvaneKeyType", ...
  std::span<const std::string_view> names;
  std::span<const Member> members;

  std::size_t size() const { return names.size(); }
  // Name of a member; empty for a value outside the table.
  std::string_view name(Member member) const;
  std::optional<Member> by_name(std::string_view name) const;
  std::optional<Member> by_index(std::size_t index) const;
  std::optional<Member> by_number(std::int64_t number) const;
  std::optional<std::size_t> index_of(Member member) const;
};

const MemberTable<MurvaneKeyType>& key_type_table();
const MemberTable<MurvaneKeyOperation>& key_operation_table();
const MemberTable<MurvaneAlgorithm>& algorithm_table();

constexpr std::int64_t cose_number(MurvaneKeyType m) { return static_cast<std::int64_t>(m); }
constexpr std::int64_t cose_number(MurvaneKeyOperation m) { return static_cast<std::int64_t>(m); }
constexpr std::int64_t cose_number(MurvaneAlgorithm m) { return static_cast<std::int64_t>(m); }

// The label unions. The alternative's position is the member's index in the stored form.
// MurvaneLabel: "int" (a signed number), "txt" (a text).
using MurvaneLabel = std::variant<std::int64_t, std::string>;
// "assign" (a registered key type), "txt".
using MurvaneRegisteredLabelKeyType = std::variant<MurvaneKeyType, std::string>;
// "assign" (a registered key operation), "txt".
using MurvaneRegisteredLabelKeyOperation = std::variant<MurvaneKeyOperation, std::string>;
// "priv" (a private-use number, any value held unchecked), "assign" (one of the 70), "txt".
using MurvaneRegisteredLabelWithPrivateAlgorithm = std::variant<std::int64_t, MurvaneAlgorithm, std::string>;

}  // namespace passkey::murvanepasskey
