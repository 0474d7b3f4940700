#pragma once

// The one error that a WebAuthn client run (relying-party verification, PRF conversion,
// authenticator) hands back to the creation and assertion runs, which write it in its debug form.

#include <cstdint>
#include <string>
#include <string_view>

namespace passkey {

// CTAP2 status codes that this system's authenticator returns.
inline constexpr std::uint8_t kStatusUnsupportedAlgorithm = 38;  // CTAP2_ERR_UNSUPPORTED_ALGORITHM
inline constexpr std::uint8_t kStatusUnsupportedOption = 43;     // CTAP2_ERR_UNSUPPORTED_OPTION
inline constexpr std::uint8_t kStatusInvalidOption = 44;         // CTAP2_ERR_INVALID_OPTION
inline constexpr std::uint8_t kStatusNoCredentials = 46;         // CTAP2_ERR_NO_CREDENTIALS
inline constexpr std::uint8_t kStatusOther = 127;                // CTAP1_ERR_OTHER

struct ClientError {
  enum class Kind : std::uint8_t {
    CredentialIdTooLong,
    OriginMissingDomain,
    OriginRpMissmatch,  // sic: the name the hosts match on
    UnprotectedOrigin,
    InsecureLocalhostNotAllowed,
    CredentialNotFound,
    InvalidRpId,
    AuthenticatorError,
    NotSupportedError,
    SyntaxError,
    ValidationError,
    RequiresRelatedOriginsSupport,
    FetcherError,
    RedirectError,
    ExceedsMaxLabelLimit,
    TimeoutError,
  };

  Kind kind = Kind::AuthenticatorError;
  std::uint8_t status = 0;  // AuthenticatorError only
  std::string context;      // ValidationError only

  // A failed authenticator status: 46 (no credentials) is CredentialNotFound, every other
  // status AuthenticatorError(status).
  static ClientError from_status(std::uint8_t status);
  static ClientError validation(std::string context);

  // "OriginRpMissmatch", "AuthenticatorError(38)", "ValidationError { context: \"...\" }", ...
  std::string debug() const;

  friend bool operator==(const ClientError&, const ClientError&) = default;
};

inline ClientError client_error(ClientError::Kind kind) { return ClientError{kind, 0, {}}; }

}  // namespace passkey
