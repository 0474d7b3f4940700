// Makes a passkey and an assertion with it for each algorithm, through the passkey manager's
// web creation and Android web assertion, and prints them as one JSON document for the
// independent verifiers of verify.mjs.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"
#include "mobile/passkey/passkey_manager.h"

namespace {

using passkey::Bytes;
using Json = nlohmann::ordered_json;

// `n` counts the raw bytes drawn, so the text returned is longer than `n`.
std::string random_b64(std::size_t n) {
  Bytes b(n);
  crypto::random_bytes(b);
  return encoding::base64url_encode(b);
}

}  // namespace

// Exits with 2 when there is no manager and with 1 at the first algorithm that fails. The document
// is printed only after the loop, so a failed run leaves stdout empty and its reason on stderr.
int main() {
  auto manager = mobile::PasskeyManager::create();
  if (!manager) return 2;
  const std::string origin = "https://example.com";
  const std::string rp_id = "example.com";
  const std::string salt1 = random_b64(32);
  // Of another length than the first salt, so the PRF inputs are not all 32 bytes long.
  const std::string salt2 = random_b64(17);

  Json cases = Json::array();
  // The same seven identifiers, in the same order, as kAuthenticatorAlgorithms; an algorithm added
  // there has to be added here too.
  for (const std::int64_t alg : {-7, -9, -8, -19, -48, -49, -50}) {
    const std::string registration_challenge = random_b64(32);
    // Only one algorithm is offered, which leaves the manager no other to fall back on. The PRF is
    // evaluated for `salt1` alone here.
    Json creation = {
        {"rp", {{"id", rp_id}, {"name", "Example"}}},
        {"user", {{"id", random_b64(16)}, {"name", "ann@example.com"}, {"displayName", "Ann"}}},
        {"challenge", registration_challenge},
        {"pubKeyCredParams", Json::array({{{"type", "public-key"}, {"alg", alg}}})},
        {"authenticatorSelection", {{"residentKey", "required"}, {"userVerification", "required"}}},
        {"attestation", "none"},
        {"extensions", {{"credProps", true}, {"prf", {{"eval", {{"first", salt1}}}}}}},
    };
    auto created = (*manager)->generate_passkey(origin, creation.dump());
    if (!created) {
      std::cerr << "creation " << alg << ": " << base::message_of(created.error()) << "\n";
      return 1;
    }
    const std::string authentication_challenge = random_b64(32);
    // Asks for `salt1` again beside `salt2`, so the first PRF result can be compared with the one
    // from creation.
    Json request = {
        {"challenge", authentication_challenge},
        {"rpId", rp_id},
        {"allowCredentials", Json::array({{{"type", "public-key"}, {"id", created->key_id}}})},
        {"userVerification", "required"},
        {"extensions", {{"prf", {{"eval", {{"first", salt1}, {"second", salt2}}}}}}},
    };
    // The new passkey is handed straight back; no store lies between creation and assertion.
    auto asserted = (*manager)->resolve_challenge_for_android({origin, request.dump(), created->passkey, std::nullopt});
    if (!asserted) {
      std::cerr << "assertion " << alg << ": " << base::message_of(asserted.error()) << "\n";
      return 1;
    }
    // Both responses are JSON texts; parsing them nests them as objects instead of quoted strings.
    // A response that is not valid JSON throws here and ends the program.
    cases.push_back({{"alg", alg},
                     {"origin", origin},
                     {"rpId", rp_id},
                     {"registrationChallenge", registration_challenge},
                     {"registration", Json::parse(created->response)},
                     {"authenticationChallenge", authentication_challenge},
                     {"authentication", Json::parse(*asserted)}});
  }
  std::cout << Json{{"cases", cases}}.dump() << "\n";
  return 0;
}
