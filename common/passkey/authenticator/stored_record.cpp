/*
 * Converts between the authenticator's Passkey and the record type that gets stored, and renders
 * key types and algorithms as text for error messages. Both conversions send the key through the
 * cose_conversion functions and carry the other members across directly. The pair isn't a full
 * mirror: writing leaves the counter and the second PRF secret absent, while reading takes over
 * both when a record has them.
 */
#include "common/passkey/authenticator/stored_record.h"

#include "common/base/error.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/labels.h"

namespace passkey {

namespace mp = murvanepasskey;

mp::MurvanePassKey stored_record_from_passkey(const Passkey& passkey) {
  mp::MurvanePassKey record;
  record.key = mp::key_from_cose(passkey.key);
  record.credential_id = passkey.credential_id;
  record.rp_id = passkey.rp_id;
  record.user_handle = passkey.user_handle;
  record.counter = std::nullopt;
  if (passkey.prf_secret) {
    record.extensions.hmac_secret = mp::MurvaneKeltoStoredHmacSecret{passkey.prf_secret->cred_with_uv, std::nullopt};
  }
  record.user_display_name = passkey.user_display_name;
  record.user_name = passkey.user_name;
  return record;
}

// Takes the record by value so that the key and secrets can be moved out; a caller that still
// needs its record passes a copy.
Passkey passkey_from_stored_record(mp::MurvanePassKey record) {
  Passkey passkey;
  passkey.key = mp::key_to_cose(std::move(record.key));
  passkey.credential_id = std::move(record.credential_id);
  passkey.rp_id = std::move(record.rp_id);
  passkey.user_handle = std::move(record.user_handle);
  passkey.user_name = std::move(record.user_name);
  passkey.user_display_name = std::move(record.user_display_name);
  passkey.counter = record.counter;
  if (record.extensions.hmac_secret) {
    passkey.prf_secret = StoredPrfSecret{std::move(record.extensions.hmac_secret->cred_with_uv),
                                         std::move(record.extensions.hmac_secret->cred_without_uv)};
  }
  return passkey;
}

std::string key_type_debug(const cose::KeyTypeLabel& key_type) {
  if (const auto* text = std::get_if<std::string>(&key_type)) return "Text(" + base::debug_quote(*text) + ")";
  // Text was handled above, so std::get can't throw here. A number the table doesn't know is
  // printed as digits.
  const auto number = static_cast<std::int64_t>(std::get<cose::KeyType>(key_type));
  const auto member = mp::key_type_table().by_number(number);
  const std::string name = member ? std::string(mp::key_type_table().name(*member)) : std::to_string(number);
  return "Assigned(" + name + ")";
}

std::string algorithm_debug(const std::optional<cose::AlgorithmLabel>& algorithm) {
  if (!algorithm) return "None";
  if (const auto* text = std::get_if<std::string>(&*algorithm)) return "Some(Text(" + base::debug_quote(*text) + "))";
  // Private-use numbers have their own alternative and skip the name table: -70000 gives
  // Some(PrivateUse(-70000)).
  if (const auto* p = std::get_if<cose::PrivateUseAlgorithm>(&*algorithm)) {
    return "Some(PrivateUse(" + std::to_string(p->number) + "))";
  }
  const auto number = static_cast<std::int64_t>(std::get<cose::Algorithm>(*algorithm));
  const auto member = mp::algorithm_table().by_number(number);
  const std::string name = member ? std::string(mp::algorithm_table().name(*member)) : std::to_string(number);
  return "Some(Assigned(" + name + "))";
}

}  // namespace passkey
