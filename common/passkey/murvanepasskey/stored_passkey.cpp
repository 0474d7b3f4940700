#include "common/passkey/murvanepasskey/stored_passkey.h"

#include <string>

#include "common/msgpack/decoder.h"
#include "common/msgpack/encoder.h"
#include "common/passkey/murvanepasskey/canonical_reader.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/record_codec.h"

namespace passkey::murvanepasskey {
namespace {

constexpr std::uint8_t kFormatVersion = 1;

PasskeyError failure(std::string_view prefix, const std::string& diagnostic) {
  return PasskeyError::serialization_error(std::string(prefix) + diagnostic);
}

bool is_reserved_algorithm(const std::optional<MurvaneRegisteredLabelWithPrivateAlgorithm>& alg) {
  if (!alg) return false;
  const auto* member = std::get_if<MurvaneAlgorithm>(&*alg);
  return member && *member == MurvaneAlgorithm::Reserved;
}

// Keys stored by older builds may lack a usable algorithm; fill in the one their type implies.
void repair_algorithm(MurvaneKey& key) {
  const auto* type = std::get_if<MurvaneKeyType>(&key.key_type);
  if (!type) return;
  switch (*type) {
    case MurvaneKeyType::Reserved:
      if (auto mldsa = mldsa_algorithm_from_cose_key(key.params)) {
        key.key_type = MurvaneKeyType::AKP;
        key.algorithm = *mldsa;
      }
      break;
    case MurvaneKeyType::OKP:
      if (is_reserved_algorithm(key.algorithm)) key.algorithm = MurvaneAlgorithm::EdDSA;
      break;
    case MurvaneKeyType::EC2:
      if (is_reserved_algorithm(key.algorithm)) key.algorithm = MurvaneAlgorithm::ES256;
      break;
    case MurvaneKeyType::AKP:
      if (is_reserved_algorithm(key.algorithm)) {
        if (auto mldsa = mldsa_algorithm_from_cose_key(key.params)) key.algorithm = *mldsa;
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::expected<base::SecretBytes, PasskeyError> serialize_stored_passkey(const MurvanePassKey& passkey) {
  // The record is encoded straight into the envelope's "c" array: byte for byte what encoding
  // it apart and then writing it as the payload gives, without building and reading it twice.
  msgpack::Encoder out(1536);
  if (auto written = write_envelope_head(out); !written) {
    return std::unexpected(failure("Error serializing SerializedPassKey: ", written.error().diagnostic()));
  }
  if (auto written = write_passkey_record(out, passkey); !written) {
    return std::unexpected(failure("Error serializing MurvanePassKey: ", written.error().diagnostic()));
  }
  if (auto written = write_envelope_tail(out, kFormatVersion); !written) {
    return std::unexpected(failure("Error serializing SerializedPassKey: ", written.error().diagnostic()));
  }
  return out.take();
}

std::expected<MurvanePassKey, PasskeyError> deserialize_stored_passkey(std::span<const std::uint8_t> stored) {
  // Almost every stored passkey is in the writer's own form, which the quick reader takes;
  // anything else goes to the general readers, which also word the errors.
  if (auto passkey = read_canonical_stored_passkey(stored)) {
    repair_algorithm(passkey->key);
    return std::move(*passkey);
  }
  msgpack::Decoder outer(stored);
  auto envelope = read_envelope(outer);
  if (!envelope) return std::unexpected(failure("Error deserializing SerializedPassKey: ", envelope.error().diagnostic()));
  if (envelope->format_version != kFormatVersion) {
    return std::unexpected(PasskeyError::serialization_error("Unknown SerializedPassKey format_version " +
                                                             std::to_string(envelope->format_version)));
  }
  msgpack::Decoder inner(envelope->payload);
  auto passkey = read_passkey_record(inner);
  if (!passkey) return std::unexpected(failure("Error deserializing MurvanePassKey: ", passkey.error().diagnostic()));
  repair_algorithm(passkey->key);
  return std::move(*passkey);
}

}  // namespace passkey::murvanepasskey
