#pragma once

// The WebAuthn PRF extension: turning a request's "prf" or "prfAlreadyHashed" input into the
// 32-byte salts the authenticator evaluates, and evaluating them with a passkey's stored secret.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/passkey/webauthn/client_error.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

using PrfSalt = std::array<std::uint8_t, 32>;

struct SaltPair {
  PrfSalt first{};
  std::optional<PrfSalt> second;
  friend bool operator==(const SaltPair&, const SaltPair&) = default;
};

// What an assertion's authenticator receives: the "eval" salts and the per-credential table
// (one entry per credential identifier; a later request entry replaces an earlier one).
struct AuthenticatorPrfInput {
  std::optional<SaltPair> eval;
  std::vector<std::pair<Bytes, SaltPair>> by_credential;
  friend bool operator==(const AuthenticatorPrfInput&, const AuthenticatorPrfInput&) = default;
};

// The PRF member of a make-credential request: salts to evaluate at once, or none.
struct MakeCredentialPrf {
  std::optional<SaltPair> eval;
  friend bool operator==(const MakeCredentialPrf&, const MakeCredentialPrf&) = default;
};

// A make-credential request's PRF-related extension input.
struct RegistrationPrfInput {
  std::optional<bool> hmac_secret;  // set only when the authenticator advertises "hmac-secret"
  std::optional<MakeCredentialPrf> prf;
  friend bool operator==(const RegistrationPrfInput&, const RegistrationPrfInput&) = default;
};

struct PrfOutput {
  Bytes first;
  std::optional<Bytes> second;
  friend bool operator==(const PrfOutput&, const PrfOutput&) = default;
};

// A passkey's stored PRF secret, borrowed from its record.
struct PrfSecret {
  std::span<const std::uint8_t> cred_with_uv;
  std::optional<std::span<const std::uint8_t>> cred_without_uv;
};

inline constexpr const char* kExtensionPrf = "prf";
inline constexpr const char* kExtensionHmacSecret = "hmac-secret";

// SHA-256("WebAuthn PRF" || 0x00 || value): the salt WebAuthn derives from one PRF value.
PrfSalt prf_salt(std::span<const std::uint8_t> value);

// The salt pair of one PRF values record: hashed with prf_salt when `hash` is set; otherwise the
// values must be 32-byte salts already ("first" checked before "second").
std::expected<SaltPair, ClientError> check_prf_salts(const PrfValues& values, bool hash);

// The assertion input of one form of PRF input (`hash` on for "prf", off for "prfAlreadyHashed").
// None when the authenticator does not advertise "prf" or the form is absent.
std::expected<std::optional<AuthenticatorPrfInput>, ClientError> assertion_prf_inputs(
    const std::optional<PrfInputs>& input, bool hash, const std::vector<CredentialDescriptor>& allow_list,
    const std::vector<std::string>& advertised_extensions);

// The creation input of one form of PRF input; none when the form is absent.
std::expected<std::optional<RegistrationPrfInput>, ClientError> registration_prf_inputs(
    const std::optional<PrfInputs>& input, bool hash, const std::vector<std::string>& advertised_extensions);

// Both forms in their order: "prf" (hashed) first, and "prfAlreadyHashed" (unhashed) only when
// the first yields no authenticator input.
std::expected<std::optional<AuthenticatorPrfInput>, ClientError> assertion_prf_request(
    const std::optional<ExtensionInputs>& extensions, const std::vector<CredentialDescriptor>& allow_list,
    const std::vector<std::string>& advertised_extensions);
std::expected<std::optional<RegistrationPrfInput>, ClientError> registration_prf_request(
    const std::optional<ExtensionInputs>& extensions, const std::vector<std::string>& advertised_extensions);

// HMAC-SHA-256 under `secret` of each salt of the pair.
PrfOutput hmac_secret_outputs(std::span<const std::uint8_t> secret, const SaltPair& salts);

// The assertion-time evaluation for the chosen credential: salts of its table entry, else the
// "eval" salts; none without input, without PRF support, without a secret or without salts.
// Without user verification the secret for that case is used; its absence is status 43.
std::expected<std::optional<PrfOutput>, std::uint8_t> evaluate_prf(const std::optional<AuthenticatorPrfInput>& input,
                                                                    const std::optional<PrfSecret>& secret,
                                                                    std::span<const std::uint8_t> credential_id,
                                                                    bool user_verified, bool prf_supported = true);

}  // namespace passkey
