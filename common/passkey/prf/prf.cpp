/*
 * Turns the PRF part of a WebAuthn request into 32-byte salts, and evaluates such salts with
 * HMAC-SHA-256 under a stored secret. For sign-in and for creation alike, a request function tries
 * the value-hashing form first and the ready-made salts second, passing each to its inputs
 * function, which has check_prf_salts convert or check the values. evaluate_prf later takes the
 * sign-in result and picks one salt pair and one secret. Results have three states: an error,
 * success with nothing, and success with a value; callers must test the outer and the inner level
 * separately.
 */
#include "common/passkey/prf/prf.h"

#include <algorithm>
#include <string_view>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"

namespace passkey {
namespace {

bool advertises(const std::vector<std::string>& advertised, std::string_view extension) {
  return std::find(advertised.begin(), advertised.end(), extension) != advertised.end();
}

// The size test has to come before the copy, because the array has room for exactly 32 bytes and
// std::copy does not check its target.
std::optional<PrfSalt> raw_salt(const Bytes& value) {
  if (value.size() != PrfSalt{}.size()) return std::nullopt;
  PrfSalt salt{};
  std::copy(value.begin(), value.end(), salt.begin());
  return salt;
}

// Credential identifiers in "evalByCredential" are base64url text like every WebAuthn byte
// string; standard base64 is taken as well.
std::optional<Bytes> decode_credential_key(const std::string& key) {
  using encoding::Base64Alphabet;
  using encoding::Base64Padding;
  // The order matters only for texts that use the characters in which the alphabets differ: "-_8"
  // is read here, "+/8=" by the second attempt, and both give the bytes FB FF.
  if (auto b = encoding::base64_decode(key, Base64Alphabet::UrlSafe, Base64Padding::Optional)) return b;
  return encoding::base64_decode(key, Base64Alphabet::Standard, Base64Padding::Optional);
}

}  // namespace

PrfSalt prf_salt(std::span<const std::uint8_t> value) {
  // The explicit length 13 keeps the closing zero byte, 12 characters plus the NUL. Built from the
  // literal alone, the view would stop before it and every derived salt would change.
  static constexpr std::string_view kPrefix("WebAuthn PRF\0", 13);
  std::vector<std::uint8_t> input(kPrefix.begin(), kPrefix.end());
  input.insert(input.end(), value.begin(), value.end());
  return crypto::sha256(input);
}

std::expected<SaltPair, ClientError> check_prf_salts(const PrfValues& values, bool hash) {
  // Hashing takes values of any length, even empty, so this branch cannot fail; only ready-made
  // salts have a length to check.
  if (hash) {
    SaltPair out{prf_salt(values.first), std::nullopt};
    if (values.second) out.second = prf_salt(*values.second);
    return out;
  }
  const auto first = raw_salt(values.first);
  if (!first) {
    return std::unexpected(
        ClientError::validation("PRF eval.first does not have the expected raw HMAC-secret salt length"));
  }
  SaltPair out{*first, std::nullopt};
  if (values.second) {
    const auto second = raw_salt(*values.second);
    if (!second) {
      return std::unexpected(
          ClientError::validation("PRF eval.second does not have the expected raw HMAC-secret salt length"));
    }
    out.second = *second;
  }
  return out;
}

std::expected<std::optional<AuthenticatorPrfInput>, ClientError> assertion_prf_inputs(
    const std::optional<PrfInputs>& input, bool hash, const std::vector<CredentialDescriptor>& allow_list,
    const std::vector<std::string>& advertised_extensions) {
  // This comes before every check, so malformed input raises no error when "prf" is not
  // advertised.
  if (!advertises(advertised_extensions, kExtensionPrf) || !input) return std::nullopt;
  AuthenticatorPrfInput out;
  // An empty table counts as absent and therefore needs no allow list.
  if (input->eval_by_credential && !input->eval_by_credential->empty()) {
    if (allow_list.empty()) return std::unexpected(client_error(ClientError::Kind::NotSupportedError));
    for (const auto& [key, values] : *input->eval_by_credential) {
      const auto id = decode_credential_key(key);
      // The left-to-right tests guard the dereference of an undecodable key, and a key that
      // decodes to no bytes is refused too.
      const bool listed = id && !id->empty() &&
                          std::any_of(allow_list.begin(), allow_list.end(),
                                      [&](const CredentialDescriptor& d) { return d.id == *id; });
      if (!listed) return std::unexpected(client_error(ClientError::Kind::SyntaxError));
      auto salts = check_prf_salts(values, hash);
      if (!salts) return std::unexpected(std::move(salts.error()));
      // Entries are matched by decoded bytes, not by key text. The keys "-_8" and "+/8=" both mean
      // FB FF, so they end in one entry that holds the later key's salts.
      auto same = std::find_if(out.by_credential.begin(), out.by_credential.end(),
                               [&](const auto& entry) { return entry.first == *id; });
      if (same != out.by_credential.end()) {
        same->second = *salts;
      } else {
        out.by_credential.emplace_back(*id, *salts);
      }
    }
  }
  if (input->eval) {
    auto salts = check_prf_salts(*input->eval, hash);
    if (!salts) return std::unexpected(std::move(salts.error()));
    out.eval = *salts;
  }
  // With neither salts nor table entries this is still a present, empty input, and
  // assertion_prf_request then does not try the other form.
  return out;
}

std::expected<std::optional<RegistrationPrfInput>, ClientError> registration_prf_inputs(
    const std::optional<PrfInputs>& input, bool hash, const std::vector<std::string>& advertised_extensions) {
  if (!input) return std::nullopt;
  // Even an empty table is refused here, unlike at sign-in, and whatever the authenticator
  // advertises.
  if (input->eval_by_credential) return std::unexpected(client_error(ClientError::Kind::NotSupportedError));
  RegistrationPrfInput out;
  if (advertises(advertised_extensions, kExtensionHmacSecret)) out.hmac_secret = true;
  if (advertises(advertised_extensions, kExtensionPrf)) {
    MakeCredentialPrf prf;
    if (input->eval) {
      auto salts = check_prf_salts(*input->eval, hash);
      if (!salts) return std::unexpected(std::move(salts.error()));
      prf.eval = *salts;
    }
    // Set without salts as well, so the request still carries its PRF member when the page sent no
    // "eval".
    out.prf = prf;
  }
  if (!out.hmac_secret && !out.prf) return std::nullopt;
  return out;
}

std::expected<std::optional<AuthenticatorPrfInput>, ClientError> assertion_prf_request(
    const std::optional<ExtensionInputs>& extensions, const std::vector<CredentialDescriptor>& allow_list,
    const std::vector<std::string>& advertised_extensions) {
  if (!extensions) return std::nullopt;
  auto hashed = assertion_prf_inputs(extensions->prf, true, allow_list, advertised_extensions);
  // An error also returns here, so a faulty "prf" is reported and not hidden by a valid
  // "prfAlreadyHashed".
  if (!hashed || *hashed) return hashed;
  return assertion_prf_inputs(extensions->prf_already_hashed, false, allow_list, advertised_extensions);
}

std::expected<std::optional<RegistrationPrfInput>, ClientError> registration_prf_request(
    const std::optional<ExtensionInputs>& extensions, const std::vector<std::string>& advertised_extensions) {
  if (!extensions) return std::nullopt;
  auto hashed = registration_prf_inputs(extensions->prf, true, advertised_extensions);
  if (!hashed || *hashed) return hashed;
  return registration_prf_inputs(extensions->prf_already_hashed, false, advertised_extensions);
}

PrfOutput hmac_secret_outputs(std::span<const std::uint8_t> secret, const SaltPair& salts) {
  PrfOutput out;
  out.first = crypto::hmac(crypto::HashAlgorithm::Sha256, secret, salts.first);
  if (salts.second) out.second = crypto::hmac(crypto::HashAlgorithm::Sha256, secret, *salts.second);
  return out;
}

std::expected<std::optional<PrfOutput>, std::uint8_t> evaluate_prf(const std::optional<AuthenticatorPrfInput>& input,
                                                                    const std::optional<PrfSecret>& secret,
                                                                    std::span<const std::uint8_t> credential_id,
                                                                    bool user_verified, bool prf_supported) {
  if (!input || !prf_supported || !secret) return std::nullopt;
  const SaltPair* salts = nullptr;
  // The loop runs on after a match, so a later duplicate would win, in line with how the table is
  // built. The four-iterator comparison also compares lengths, so a mere prefix does not match.
  for (const auto& [id, pair] : input->by_credential) {
    if (std::equal(id.begin(), id.end(), credential_id.begin(), credential_id.end())) salts = &pair;
  }
  if (salts == nullptr && input->eval) salts = &*input->eval;
  if (salts == nullptr) return std::nullopt;
  if (user_verified) return hmac_secret_outputs(secret->cred_with_uv, *salts);
  // The secret for verified users is never used as a substitute here.
  if (!secret->cred_without_uv) return std::unexpected(kStatusUnsupportedOption);
  return hmac_secret_outputs(*secret->cred_without_uv, *salts);
}

}  // namespace passkey
