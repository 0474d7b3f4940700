/*
 * Ties three enums to their names and positions. For key types, key operations and algorithms
 * there is a pair of arrays, one of names and one of enumerators, joined by position, and a
 * MemberTable that views both. A lookup scans one array and uses the position it finds in the
 * other, so both arrays must keep the same order. The accessor functions hand out one shared
 * constant table per enum, which record_codec.cpp uses to write members by name and to read them
 * by name or index.
 */
#include "common/passkey/murvanepasskey/labels.h"

#include <array>

namespace passkey::murvanepasskey {
namespace {

using K = MurvaneKeyType;
using O = MurvaneKeyOperation;
using A = MurvaneAlgorithm;

// The position is the stored index, so moving a name changes what an index in existing data means.
// For key types index and number agree: "EC2" is at 2 and has the number 2.
constexpr std::array<std::string_view, 8> kKeyTypeNames = {"Reserved", "OKP",     "EC2",       "RSA",
                                                           "Symmetric", "HSS_LMS", "WalnutDSA", "AKP"};
constexpr std::array<K, 8> kKeyTypes = {K::Reserved, K::OKP,     K::EC2,       K::RSA,
                                        K::Symmetric, K::HSS_LMS, K::WalnutDSA, K::AKP};

// Index and number differ by one here, since the numbers start at 1: "Sign" has index 0 and number
// 1, "MacVerify" index 9 and number 10.
constexpr std::array<std::string_view, 10> kKeyOperationNames = {
    "Sign", "Verify", "Encrypt", "Decrypt", "WrapKey", "UnwrapKey", "DeriveKey", "DeriveBits", "MacCreate", "MacVerify"};
constexpr std::array<O, 10> kKeyOperations = {O::Sign,      O::Verify,    O::Encrypt,    O::Decrypt,   O::WrapKey,
                                              O::UnwrapKey, O::DeriveKey, O::DeriveBits, O::MacCreate, O::MacVerify};

constexpr std::array<std::string_view, 70> kAlgorithmNames = {
    "RS1",
    "WalnutDSA",
    "RS512",
    "RS384",
    "RS256",
    "ML_DSA_87",
    "ML_DSA_65",
    "ML_DSA_44",
    "ES256K",
    "HSS_LMS",
    "SHAKE256",
    "SHA_512",
    "SHA_384",
    "RSAES_OAEP_SHA_512",
    "RSAES_OAEP_SHA_256",
    "RSAES_OAEP_RFC_8017_default",
    "PS512",
    "PS384",
    "PS256",
    "ES512",
    "ES384",
    "ECDH_SS_A256KW",
    "ECDH_SS_A192KW",
    "ECDH_SS_A128KW",
    "ECDH_ES_A256KW",
    "ECDH_ES_A192KW",
    "ECDH_ES_A128KW",
    "ECDH_SS_HKDF_512",
    "ECDH_SS_HKDF_256",
    "ECDH_ES_HKDF_512",
    "ECDH_ES_HKDF_256",
    "Ed25519",
    "SHAKE128",
    "SHA_512_256",
    "SHA_256",
    "SHA_256_64",
    "SHA_1",
    "Direct_HKDF_AES_256",
    "Direct_HKDF_AES_128",
    "Direct_HKDF_SHA_512",
    "Direct_HKDF_SHA_256",
    "EdDSA",
    "ES256",
    "ESP256",
    "Direct",
    "A256KW",
    "A192KW",
    "A128KW",
    "Reserved",
    "A128GCM",
    "A192GCM",
    "A256GCM",
    "HMAC_256_64",
    "HMAC_256_256",
    "HMAC_384_384",
    "HMAC_512_512",
    "AES_CCM_16_64_128",
    "AES_CCM_16_64_256",
    "AES_CCM_64_64_128",
    "AES_CCM_64_64_256",
    "AES_MAC_128_64",
    "AES_MAC_256_64",
    "ChaCha20Poly1305",
    "AES_MAC_128_128",
    "AES_MAC_256_128",
    "AES_CCM_16_128_128",
    "AES_CCM_16_128_256",
    "AES_CCM_64_128_128",
    "AES_CCM_64_128_256",
    "IV_GENERATION",
};
// Must follow the order of kAlgorithmNames. The fixed size of 70 refuses an extra entry, but a
// missing one would compile and leave a zero at the end, which is the number of Reserved.
constexpr std::array<A, 70> kAlgorithms = {
    A::RS1,
    A::WalnutDSA,
    A::RS512,
    A::RS384,
    A::RS256,
    A::ML_DSA_87,
    A::ML_DSA_65,
    A::ML_DSA_44,
    A::ES256K,
    A::HSS_LMS,
    A::SHAKE256,
    A::SHA_512,
    A::SHA_384,
    A::RSAES_OAEP_SHA_512,
    A::RSAES_OAEP_SHA_256,
    A::RSAES_OAEP_RFC_8017_default,
    A::PS512,
    A::PS384,
    A::PS256,
    A::ES512,
    A::ES384,
    A::ECDH_SS_A256KW,
    A::ECDH_SS_A192KW,
    A::ECDH_SS_A128KW,
    A::ECDH_ES_A256KW,
    A::ECDH_ES_A192KW,
    A::ECDH_ES_A128KW,
    A::ECDH_SS_HKDF_512,
    A::ECDH_SS_HKDF_256,
    A::ECDH_ES_HKDF_512,
    A::ECDH_ES_HKDF_256,
    A::Ed25519,
    A::SHAKE128,
    A::SHA_512_256,
    A::SHA_256,
    A::SHA_256_64,
    A::SHA_1,
    A::Direct_HKDF_AES_256,
    A::Direct_HKDF_AES_128,
    A::Direct_HKDF_SHA_512,
    A::Direct_HKDF_SHA_256,
    A::EdDSA,
    A::ES256,
    A::ESP256,
    A::Direct,
    A::A256KW,
    A::A192KW,
    A::A128KW,
    A::Reserved,
    A::A128GCM,
    A::A192GCM,
    A::A256GCM,
    A::HMAC_256_64,
    A::HMAC_256_256,
    A::HMAC_384_384,
    A::HMAC_512_512,
    A::AES_CCM_16_64_128,
    A::AES_CCM_16_64_256,
    A::AES_CCM_64_64_128,
    A::AES_CCM_64_64_256,
    A::AES_MAC_128_64,
    A::AES_MAC_256_64,
    A::ChaCha20Poly1305,
    A::AES_MAC_128_128,
    A::AES_MAC_256_128,
    A::AES_CCM_16_128_128,
    A::AES_CCM_16_128_256,
    A::AES_CCM_64_128_128,
    A::AES_CCM_64_128_256,
    A::IV_GENERATION,
};

}  // namespace

template <class Member>
std::optional<std::size_t> MemberTable<Member>::index_of(Member member) const {
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (members[k] == member) return k;
  }
  return std::nullopt;
}

template <class Member>
std::string_view MemberTable<Member>::name(Member member) const {
  // An empty view stands for "not in the table", and write_member treats it as a failure, so no
  // entry may have an empty name.
  const auto k = index_of(member);
  return k ? names[*k] : std::string_view{};
}

template <class Member>
std::optional<Member> MemberTable<Member>::by_name(std::string_view name) const {
  // The match is exact, case included: "ES256" finds a member, "es256" does not.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return members[k];
  }
  return std::nullopt;
}

template <class Member>
std::optional<Member> MemberTable<Member>::by_index(std::size_t index) const {
  if (index >= members.size()) return std::nullopt;
  return members[index];
}

template <class Member>
std::optional<Member> MemberTable<Member>::by_number(std::int64_t number) const {
  // The enums have std::int64_t as their underlying type, so the cast is defined for any input and
  // the table check decides. For algorithms -7 passes, while -20 falls in a gap and gives nullopt.
  const auto member = static_cast<Member>(number);
  if (index_of(member)) return member;
  return std::nullopt;
}

// The member functions are defined in this source file, so other sources link against these
// instantiations. A table for another enum needs its own line here.
template struct MemberTable<MurvaneKeyType>;
template struct MemberTable<MurvaneKeyOperation>;
template struct MemberTable<MurvaneAlgorithm>;

const MemberTable<MurvaneKeyType>& key_type_table() {
  // Built on the first call, so a caller that runs during static initialization still gets a
  // complete table.
  static const MemberTable<MurvaneKeyType> table{"MurvaneKeyType", kKeyTypeNames, kKeyTypes};
  return table;
}

const MemberTable<MurvaneKeyOperation>& key_operation_table() {
  static const MemberTable<MurvaneKeyOperation> table{"MurvaneKeyOperation", kKeyOperationNames, kKeyOperations};
  return table;
}

const MemberTable<MurvaneAlgorithm>& algorithm_table() {
  static const MemberTable<MurvaneAlgorithm> table{"MurvaneAlgorithm", kAlgorithmNames, kAlgorithms};
  return table;
}

}  // namespace passkey::murvanepasskey
