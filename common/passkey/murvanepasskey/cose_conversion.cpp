/*
 * Converts keys between the COSE model and the stored form, and looks up two things in stored
 * parameters. The key functions convert the fields in turn and pass each parameter to the label
 * and value converters; the value converters call themselves on the contents of tags, arrays and
 * maps, so they recurse as deep as the value is nested. Parameters and map entries keep their
 * order and their duplicates both ways, while key operations pass through a set on the COSE side.
 */
#include "common/passkey/murvanepasskey/cose_conversion.h"

#include <algorithm>

namespace passkey::murvanepasskey {
namespace {

// Joins several lambdas into one callable for std::visit. A variant alternative that none of the
// lambdas accepts is a compile error, so a new kind of value cannot be forgotten silently.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Undoes integer_bytes for values in the CBOR range. Missing high bytes count as zero and nothing
// is sign-extended, so the single byte f9 is 249, and a negative value needs all 16 bytes.
cose::Int128 integer_value(const std::vector<std::uint8_t>& inner) {
  // "inner" holds at most 16 bytes when this system wrote it; anything longer cannot be an
  // integer of the CBOR range, so it reads as 0 like any other out-of-range value.
  if (inner.size() > 16) return 0;
  unsigned __int128 bits = 0;
  // The cast has to come before the shift: k reaches 15, a shift of 120 bits, which is undefined
  // on a plain int.
  for (std::size_t k = 0; k < inner.size(); ++k) bits |= static_cast<unsigned __int128>(inner[k]) << (8 * k);
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  // CBOR integers run from -2^64 to 2^64 - 1, so the upper 64 bits must be all zeros or all ones.
  // For 2^64 they are 1 and the result is 0; for -2^64 they are all ones and the value is kept.
  if (high != 0 && high != ~std::uint64_t{0}) return 0;
  return static_cast<cose::Int128>(bits);
}

MurvaneLabel label_from_cose(const cose::Label& label) {
  if (const auto* number = std::get_if<std::int64_t>(&label)) return *number;
  return std::get<std::string>(label);
}

// Taken by value so that a text label can be moved out instead of copied.
cose::Label label_to_cose(MurvaneLabel label) {
  if (const auto* number = std::get_if<std::int64_t>(&label)) return *number;
  return std::move(std::get<std::string>(label));
}

}  // namespace

std::vector<std::uint8_t> integer_bytes(cose::Int128 value) {
  // Conversion to unsigned works modulo 2^128, which gives the two's-complement bits: -7 becomes
  // f9 followed by fifteen ff bytes.
  const auto bits = static_cast<unsigned __int128>(value);
  std::vector<std::uint8_t> out(16);
  for (std::size_t k = 0; k < 16; ++k) out[k] = static_cast<std::uint8_t>(bits >> (8 * k));
  return out;
}

MurvaneValue value_from_cbor(cose::CborValue value) {
  return std::visit(Overload{
                        [](cose::Int128 v) -> MurvaneValue { return MurvaneInteger{integer_bytes(v)}; },
                        [](base::SecretBytes& v) -> MurvaneValue { return std::move(v); },
                        [](double v) -> MurvaneValue { return v; },
                        [](std::string& v) -> MurvaneValue { return std::move(v); },
                        [](bool v) -> MurvaneValue { return v; },
                        [](cose::CborNull) -> MurvaneValue { return MurvaneNull{}; },
                        [](cose::CborTag& v) -> MurvaneValue {
                          // The inner value is passed as an lvalue and so copied, unlike the array
                          // items below, which are moved.
                          return MurvaneTag{v.number, value_from_cbor(*v.value)};
                        },
                        [](cose::CborArray& v) -> MurvaneValue {
                          MurvaneArray items;
                          items.reserve(v.size());
                          for (auto& item : v) items.push_back(value_from_cbor(std::move(item)));
                          return items;
                        },
                        [](cose::CborMap& v) -> MurvaneValue {
                          MurvaneMap entries;
                          entries.reserve(v.size());
                          for (auto& [key, item] : v) {
                            // Map keys are full values and are converted like the items. Entries
                            // are appended, so repeated keys all survive.
                            entries.emplace_back(value_from_cbor(std::move(key)), value_from_cbor(std::move(item)));
                          }
                          return entries;
                        },
                    },
                    static_cast<cose::CborValue::variant&>(value));
}

// Converting back does not always restore the stored bytes: an integer stored as the single byte
// f9 becomes 249, which value_from_cbor stores as f9 and fifteen zero bytes.
cose::CborValue value_to_cbor(MurvaneValue value) {
  return std::visit(Overload{
                        [](MurvaneInteger& v) -> cose::CborValue { return integer_value(v.inner); },
                        [](base::SecretBytes& v) -> cose::CborValue { return std::move(v); },
                        [](double v) -> cose::CborValue { return v; },
                        [](std::string& v) -> cose::CborValue { return std::move(v); },
                        [](bool v) -> cose::CborValue { return v; },
                        [](MurvaneNull) -> cose::CborValue { return cose::CborNull{}; },
                        [](MurvaneTag& v) -> cose::CborValue {
                          return cose::CborTag{v.number, value_to_cbor(*v.value)};
                        },
                        [](MurvaneArray& v) -> cose::CborValue {
                          cose::CborArray items;
                          items.reserve(v.size());
                          for (auto& item : v) items.push_back(value_to_cbor(std::move(item)));
                          return items;
                        },
                        [](MurvaneMap& v) -> cose::CborValue {
                          cose::CborMap entries;
                          entries.reserve(v.size());
                          for (auto& [key, item] : v) {
                            entries.emplace_back(value_to_cbor(std::move(key)), value_to_cbor(std::move(item)));
                          }
                          return entries;
                        },
                    },
                    static_cast<MurvaneValue::variant&>(value));
}

MurvaneKey key_from_cose(const cose::CoseKey& key) {
  MurvaneKey out;
  if (const auto* type = std::get_if<cose::KeyType>(&key.key_type)) {
    // The number is carried over without a check, so both enums have to give a key type the same
    // number.
    out.key_type = static_cast<MurvaneKeyType>(static_cast<std::int64_t>(*type));
  } else {
    out.key_type = std::get<std::string>(key.key_type);
  }
  out.key_id = key.key_id;
  if (key.algorithm) {
    std::visit(Overload{
                   [&](const cose::PrivateUseAlgorithm& a) { out.algorithm = a.number; },
                   [&](cose::Algorithm a) {
                     // The stored enum lacks some registered algorithms, hence the table lookup
                     // instead of a cast. For example -20 is not in the table and becomes
                     // Reserved, after which key_to_cose cannot recover the number.
                     out.algorithm = algorithm_table()
                                         .by_number(static_cast<std::int64_t>(a))
                                         .value_or(MurvaneAlgorithm::Reserved);
                   },
                   [&](const std::string& a) { out.algorithm = a; },
               },
               *key.algorithm);
  }
  // The model keeps its operations in a set, so the stored list comes out in the set's order and
  // without repeats.
  out.key_operations.reserve(key.key_operations.size());
  for (const auto& op : key.key_operations) {
    if (const auto* registered = std::get_if<cose::KeyOperation>(&op)) {
      out.key_operations.emplace_back(static_cast<MurvaneKeyOperation>(static_cast<std::int64_t>(*registered)));
    } else {
      out.key_operations.emplace_back(std::get<std::string>(op));
    }
  }
  out.base_iv = key.base_iv;
  out.params.reserve(key.params.size());
  // The key is const, so each value is copied and the caller's key stays intact. Order matters
  // here, because the lookups below take the first match.
  for (const auto& [label, value] : key.params) out.params.emplace_back(label_from_cose(label), value_from_cbor(value));
  return out;
}

// The parts are moved out of the parameter, so a caller that still needs its key passes an lvalue
// and a copy is consumed.
cose::CoseKey key_to_cose(MurvaneKey key) {
  cose::CoseKey out;
  if (const auto* type = std::get_if<MurvaneKeyType>(&key.key_type)) {
    out.key_type = static_cast<cose::KeyType>(cose_number(*type));
  } else {
    out.key_type = std::move(std::get<std::string>(key.key_type));
  }
  out.key_id = std::move(key.key_id);
  if (key.algorithm) {
    std::visit(Overload{
                   [&](std::int64_t number) { out.algorithm = cose::PrivateUseAlgorithm{number}; },
                   [&](MurvaneAlgorithm a) { out.algorithm = static_cast<cose::Algorithm>(cose_number(a)); },
                   [&](std::string& a) { out.algorithm = std::move(a); },
               },
               *key.algorithm);
  }
  // Inserting sorts the operations and drops repeats: Verify, Sign, Verify ends up as Sign,
  // Verify.
  for (auto& op : key.key_operations) {
    if (const auto* registered = std::get_if<MurvaneKeyOperation>(&op)) {
      out.key_operations.insert(static_cast<cose::KeyOperation>(cose_number(*registered)));
    } else {
      out.key_operations.insert(std::move(std::get<std::string>(op)));
    }
  }
  out.base_iv = std::move(key.base_iv);
  out.params.reserve(key.params.size());
  for (auto& [label, value] : key.params) {
    out.params.emplace_back(label_to_cose(std::move(label)), value_to_cbor(std::move(value)));
  }
  return out;
}

namespace {

// The result points into param and is valid only as long as it is. Null covers a text label,
// another number and a value that is not bytes; the text "-4" does not match the integer -4.
const base::SecretBytes* bytes_under(const std::pair<MurvaneLabel, MurvaneValue>& param, std::int64_t label) {
  const auto* number = std::get_if<std::int64_t>(&param.first);
  if (!number || *number != label) return nullptr;
  return std::get_if<base::SecretBytes>(&param.second);
}

}  // namespace

std::optional<base::SecretBytes> find_private_key_param(const StoredParams& params) {
  for (const auto& param : params) {
    // An entry under -4 that does not hold bytes is passed over, and a later one can still match.
    if (const auto* bytes = bytes_under(param, -4)) return *bytes;
  }
  return std::nullopt;
}

std::optional<MurvaneAlgorithm> mldsa_algorithm_from_cose_key(const StoredParams& params) {
  const bool has_private =
      std::any_of(params.begin(), params.end(), [](const auto& param) { return bytes_under(param, -2) != nullptr; });
  // Settled over the whole list first, because the -2 parameter may come after the -1 parameter.
  if (!has_private) return std::nullopt;
  for (const auto& param : params) {
    const auto* public_key = bytes_under(param, -1);
    if (!public_key) continue;
    // The first -1 parameter holding bytes decides alone. If it has 10 bytes, the result is
    // nothing even when a 1952-byte one follows, whereas a -1 holding another kind of value was
    // skipped above.
    switch (public_key->size()) {
      case 1312:
        return MurvaneAlgorithm::ML_DSA_44;
      case 1952:
        return MurvaneAlgorithm::ML_DSA_65;
      case 2592:
        return MurvaneAlgorithm::ML_DSA_87;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace passkey::murvanepasskey
