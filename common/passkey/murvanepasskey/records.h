#pragma once

// The records of a stored passkey: MurvanePassKey (the payload), its COSE key MurvaneKey and
// its credential extensions. Each field's comment names its stored key.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/murvanepasskey/labels.h"
#include "common/passkey/murvanepasskey/value.h"

namespace passkey::murvanepasskey {

// The two CTAP2 hmac-secret credential secrets behind the WebAuthn PRF extension.
struct MurvaneKeltoStoredHmacSecret {
  base::SecretBytes cred_with_uv;                    // "cred_with_uv"
  std::optional<base::SecretBytes> cred_without_uv;  // "cred_without_uv"
  friend bool operator==(const MurvaneKeltoStoredHmacSecret&, const MurvaneKeltoStoredHmacSecret&) = default;
};

struct MurvaneKeltoCredentialExtensions {
  std::optional<MurvaneKeltoStoredHmacSecret> hmac_secret;  // "hmac_secret"
  friend bool operator==(const MurvaneKeltoCredentialExtensions&, const MurvaneKeltoCredentialExtensions&) = default;
};

// A COSE key (RFC 9052, section 7): the common parameters and every other one as a pair.
struct MurvaneKey {
  MurvaneRegisteredLabelKeyType key_type = MurvaneKeyType::Reserved;     // "kty"
  std::vector<std::uint8_t> key_id;                                      // "kid", empty: none
  std::optional<MurvaneRegisteredLabelWithPrivateAlgorithm> algorithm;   // "alg"
  std::vector<MurvaneRegisteredLabelKeyOperation> key_operations;        // "kops", in key order
  std::vector<std::uint8_t> base_iv;                                     // "biv", empty: none
  std::vector<std::pair<MurvaneLabel, MurvaneValue>> params;             // "par", in key order
  friend bool operator==(const MurvaneKey&, const MurvaneKey&) = default;
};

struct MurvanePassKey {
  MurvaneKey key;                                // "key"
  std::vector<std::uint8_t> credential_id;       // "cid"
  std::string rp_id;                             // "rid"
  std::optional<std::vector<std::uint8_t>> user_handle;  // "uhd"
  std::optional<std::uint32_t> counter;          // "cnt", absent: no signature counter
  MurvaneKeltoCredentialExtensions extensions;   // "ext"
  std::optional<std::string> user_display_name;  // "udn"
  std::optional<std::string> user_name;          // "un"
  friend bool operator==(const MurvanePassKey&, const MurvanePassKey&) = default;
};

}  // namespace passkey::murvanepasskey
