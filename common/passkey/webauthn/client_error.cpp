/*
 * Builds client errors from authenticator statuses or validation messages and writes them as the
 * debug text that callers embed in their own errors. Tests compare these texts, so a changed
 * spelling changes visible messages.
 */
#include "common/passkey/webauthn/client_error.h"

#include <utility>

#include "common/base/error.h"

namespace passkey {

ClientError ClientError::from_status(std::uint8_t status) {
  // The status itself is dropped here: the result has status 0 and equals
  // client_error(Kind::CredentialNotFound).
  if (status == kStatusNoCredentials) return client_error(Kind::CredentialNotFound);
  return ClientError{Kind::AuthenticatorError, status, {}};
}

ClientError ClientError::validation(std::string context) {
  return ClientError{Kind::ValidationError, 0, std::move(context)};
}

std::string ClientError::debug() const {
  switch (kind) {
    case Kind::CredentialIdTooLong: return "CredentialIdTooLong";
    case Kind::OriginMissingDomain: return "OriginMissingDomain";
    case Kind::OriginRpMissmatch: return "OriginRpMissmatch";
    case Kind::UnprotectedOrigin: return "UnprotectedOrigin";
    case Kind::InsecureLocalhostNotAllowed: return "InsecureLocalhostNotAllowed";
    case Kind::CredentialNotFound: return "CredentialNotFound";
    case Kind::InvalidRpId: return "InvalidRpId";
    // The one-byte status is promoted to int, so 38 is written as digits and not as a character.
    case Kind::AuthenticatorError: return "AuthenticatorError(" + std::to_string(status) + ")";
    case Kind::NotSupportedError: return "NotSupportedError";
    case Kind::SyntaxError: return "SyntaxError";
    case Kind::ValidationError: return "ValidationError { context: " + base::debug_quote(context) + " }";
    case Kind::RequiresRelatedOriginsSupport: return "RequiresRelatedOriginsSupport";
    case Kind::FetcherError: return "FetcherError";
    case Kind::RedirectError: return "RedirectError";
    case Kind::ExceedsMaxLabelLimit: return "ExceedsMaxLabelLimit";
    case Kind::TimeoutError: return "TimeoutError";
  }
  // Reached only by a value outside the enumeration, since each kind has its case; it reads
  // AuthenticatorError(127).
  return "AuthenticatorError(" + std::to_string(kStatusOther) + ")";
}

}  // namespace passkey
