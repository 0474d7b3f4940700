/*
 * Gives the engine's errors their texts, throws errors of the core libraries as typed C++
 * exceptions, and flattens any exception into an NSError. The throwCoreError overloads unwrap an
 * error and throw it as CoreError of its concrete type, with its message. bridgedNSError catches
 * those same types again and gives each its own domain, code and, where there is one, description.
 * Several codes are plain enumerator values, so reordering those enums changes the codes that
 * receivers see.
 */
#include "AutoFillEngine/errors.h"

#include "AutoFillEngine/engine_bundle.h"
#include "Core/with_timeout.h"
#include "mobile/passkey/passkey_manager.h"

namespace AutoFillEngine {
namespace {

// The kind decides how many payload strings are read, and indexing is unchecked: noMatchedPasskey
// needs three, credentialsNotFound and failedToParseBase64ImageUrl two, the other kinds that read
// p[0] one, and the rest none.
std::string describe(AutoFillError::Case kind, const std::vector<std::string>& p) {
  using C = AutoFillError::Case;
  // There is no default label, so compilers can warn when a new kind lacks a text. The return
  // after the switch covers values outside the enum.
  switch (kind) {
    case C::itemNotFound: return "Item not found for combined ID " + p[0];
    case C::notLoginItem: return "Not login item for combined ID " + p[0];
    case C::loginHasNoTotp: return "Login item has no TOTP URI for combined ID " + p[0];
    case C::noMatchedPasskey:
      return "No passkey combined ID " + p[0] + ", relying party ID " + p[1] + ", username " + p[2];
    case C::notUTF8String: return "Not UTF8 string (" + p[0] + ")";
    case C::unknownCombinedId: return "Unknown combined ID " + p[0];
    case C::credentialsNotFound: return "Credentials not found shareID " + p[0] + ", itemID " + p[1];
    case C::failedToParseBase64ImageUrl:
      return "Failed to parse Base 64 image URL for shareID " + p[0] + ", itemID " + p[1];
    case C::passkeyNotFound: return "Passkey not found " + p[0];
    case C::delegateNotSet: return "Delegate not set";
    case C::canNotCompletePasskeyRegistration: return "Can not complete passkey registration";
    case C::unknownCredentialRequest: return "Unknown credential request";
    case C::xpcProtocolCastFailed: return "XPC protocol cast failed";
    case C::passkeysDisabled: return "Passkeys disabled by organization policy";
    case C::hostLocked: return "Host app locked";
  }
  return {};
}

// Stores the text under the localized description key of the user info, which is where NSError
// keeps its readable message.
foundation::NSError described(std::string domain, std::int64_t code, const std::string& text) {
  return foundation::NSError(std::move(domain), code, {{std::string(foundation::NSLocalizedDescriptionKey), text}});
}

// Codes of the decoding error kinds, in the order of the platform's DecodingError cases.
std::int64_t decodingErrorCode(const std::string& kind) {
  if (kind == "typeMismatch") return 0;
  if (kind == "valueNotFound") return 1;
  if (kind == "keyNotFound") return 2;
  // Any name not matched above ends here too, not only dataCorrupted.
  return 3;  // dataCorrupted
}

}  // namespace

// The text is built from the members because the payload parameter has been moved from by then.
// This relies on kind_ and payload_ being declared before description_.
AutoFillError::AutoFillError(Case kind, std::vector<std::string> payload)
    : kind_(kind), payload_(std::move(payload)), description_(describe(kind_, payload_)) {}

// Only passkeysDisabled is translated, and that lookup happens at each call; other kinds return
// the English text fixed at construction. A value is always present, which bridgedNSError relies
// on when it dereferences the result.
std::optional<std::string> AutoFillError::errorDescription() const {
  if (kind_ == Case::passkeysDisabled) return engineLocalizedString("Your organization does not allow saving passkeys.");
  return description_;
}

// Returns string literals, so nothing is allocated and the pointer stays valid after the error
// object is gone.
const char* AliasPrefixError::what() const noexcept {
  switch (value) {
    case Case::emptyPrefix: return "emptyPrefix";
    case Case::disallowedCharacters: return "disallowedCharacters";
    case Case::twoConsecutiveDots: return "twoConsecutiveDots";
    case Case::dotAtTheEnd: return "dotAtTheEnd";
    case Case::dotAtTheStart: return "dotAtTheStart";
    case Case::prefixToLong: return "prefixToLong";
    case Case::unknown: return "unknown";
  }
  return "unknown";
}

void throwCoreError(const base::InternalError& error) { throw CoreError<base::InternalError>(error, error.message); }

void throwCoreError(const base::ApiError<passkey::PasskeyError>& error) {
  // The inner call always throws, so the std::get below is reached only when the variant does not
  // hold an InternalError. The two overloads after this one work the same way.
  if (const auto* internal = std::get_if<base::InternalError>(&error)) throwCoreError(*internal);
  const auto& e = std::get<passkey::PasskeyError>(error);
  // The passkey text comes from a helper of the mobile layer, while the TOTP and password
  // generator errors supply their own message().
  throw CoreError<passkey::PasskeyError>(e, mobile::passkey_error_message(e));
}

void throwCoreError(const base::ApiError<totp::TotpError>& error) {
  if (const auto* internal = std::get_if<base::InternalError>(&error)) throwCoreError(*internal);
  const auto& e = std::get<totp::TotpError>(error);
  throw CoreError<totp::TotpError>(e, e.message());
}

void throwCoreError(const base::ApiError<password_generator::PasswordGeneratorError>& error) {
  if (const auto* internal = std::get_if<base::InternalError>(&error)) throwCoreError(*internal);
  const auto& e = std::get<password_generator::PasswordGeneratorError>(error);
  throw CoreError<password_generator::PasswordGeneratorError>(e, e.message());
}

void throwCoreError(const Core::DecodingError& error) { throw CoreError<Core::DecodingError>(error, error.message()); }

// Rethrows the stored exception to recover its concrete type, so the pointer must not be null.
// Handlers are tried in order, so the specific types have to stay above std::exception, or those
// derived from it would lose their own domain and code.
foundation::NSError bridgedNSError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const foundation::NSError& e) {
    // Already in the target form, so domain, code and user info pass through unchanged.
    return e;
  } catch (const AutoFillError& e) {
    return described("AutoFillEngine.AutoFillError", static_cast<std::int64_t>(e.kind()), *e.errorDescription());
  } catch (const AliasPrefixError& e) {
    return foundation::NSError("AutoFillEngine.AliasPrefixError", static_cast<std::int64_t>(e.value));
  } catch (const CoreError<passkey::PasskeyError>& e) {
    return described("passkey.PasskeyError", static_cast<std::int64_t>(e.error().kind), e.what());
  } catch (const CoreError<totp::TotpError>& e) {
    return described("totp.TotpError", static_cast<std::int64_t>(e.error().value), e.what());
  } catch (const CoreError<password_generator::PasswordGeneratorError>& e) {
    // The code is always 0, so only the description tells one password generator error from
    // another.
    return described("password_generator.PasswordGeneratorError", 0, e.what());
  } catch (const CoreError<base::InternalError>& e) {
    return described("base.InternalError", 0, e.what());
  } catch (const CoreError<Core::DecodingError>& e) {
    // The kind is a string here and is mapped to a number; keyNotFound, for example, gives code 2.
    return described("Core.DecodingError", decodingErrorCode(e.error().kind), e.what());
  } catch (const Core::AsyncError& e) {
    return foundation::NSError("Core.AsyncError", static_cast<std::int64_t>(e.value));
  } catch (const std::exception& e) {
    return described("AutoFillEngine.UnknownError", 0, foundation::localizedDescription(e));
  } catch (...) {
    // Something not derived from std::exception offers no message to read, so this shares the
    // domain and code above but carries no description.
    return foundation::NSError("AutoFillEngine.UnknownError", 0);
  }
}

}  // namespace AutoFillEngine
