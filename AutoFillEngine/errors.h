#pragma once

// The engine's errors, and how every error that the engine throws becomes the NSError that
// the system or an alert sees.
//
// Async functions of the engine throw. What they throw is one of: AutoFillError,
// AliasPrefixError, foundation::NSError (connection failures, keeping the transport's domain,
// code and description; ASExtensionError), CoreError<F> for a core-library error family F
// (PasskeyError, TotpError, PasswordGeneratorError, base::InternalError, Core::DecodingError),
// and Core::AsyncError from withTimeout.

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/records.h"
#include "common/base/error.h"
#include "common/passkey/error/passkey_error.h"
#include "common/password/password_generator.h"
#include "platform/foundation/localized_error.h"
#include "platform/foundation/ns_error.h"
#include "totp/uri/totp.h"

namespace AutoFillEngine {

// The engine's own failures, each with its fixed text.
class AutoFillError : public std::exception, public foundation::LocalizedError {
 public:
  // In declaration order (the bridged NSError's code).
  enum class Case {
    itemNotFound,
    notLoginItem,
    loginHasNoTotp,
    noMatchedPasskey,
    notUTF8String,
    unknownCombinedId,
    credentialsNotFound,
    failedToParseBase64ImageUrl,
    passkeyNotFound,
    delegateNotSet,
    canNotCompletePasskeyRegistration,
    unknownCredentialRequest,
    xpcProtocolCastFailed,
    passkeysDisabled,
    hostLocked,
  };

  static AutoFillError itemNotFound(std::string combinedId) { return {Case::itemNotFound, {std::move(combinedId)}}; }
  static AutoFillError notLoginItem(std::string combinedId) { return {Case::notLoginItem, {std::move(combinedId)}}; }
  static AutoFillError loginHasNoTotp(std::string combinedId) { return {Case::loginHasNoTotp, {std::move(combinedId)}}; }
  static AutoFillError noMatchedPasskey(std::string combinedId, std::string relyingPartyId, std::string userName) {
    return {Case::noMatchedPasskey, {std::move(combinedId), std::move(relyingPartyId), std::move(userName)}};
  }
  static AutoFillError notUTF8String(std::string operation) { return {Case::notUTF8String, {std::move(operation)}}; }
  static AutoFillError unknownCombinedId(std::string text) { return {Case::unknownCombinedId, {std::move(text)}}; }
  static AutoFillError credentialsNotFound(std::string shareId, std::string itemId) {
    return {Case::credentialsNotFound, {std::move(shareId), std::move(itemId)}};
  }
  static AutoFillError failedToParseBase64ImageUrl(std::string shareId, std::string itemId) {
    return {Case::failedToParseBase64ImageUrl, {std::move(shareId), std::move(itemId)}};
  }
  static AutoFillError passkeyNotFound(std::string identifier) { return {Case::passkeyNotFound, {std::move(identifier)}}; }
  static AutoFillError delegateNotSet() { return {Case::delegateNotSet, {}}; }
  static AutoFillError canNotCompletePasskeyRegistration() { return {Case::canNotCompletePasskeyRegistration, {}}; }
  static AutoFillError unknownCredentialRequest() { return {Case::unknownCredentialRequest, {}}; }
  static AutoFillError xpcProtocolCastFailed() { return {Case::xpcProtocolCastFailed, {}}; }
  static AutoFillError passkeysDisabled() { return {Case::passkeysDisabled, {}}; }
  static AutoFillError hostLocked() { return {Case::hostLocked, {}}; }

  Case kind() const { return kind_; }
  // The case's texts, in order (empty for a case without payload).
  const std::vector<std::string>& payload() const { return payload_; }
  // The debug description: the case's text with its payload, nothing quoted or trimmed.
  const std::string& description() const { return description_; }
  // The text people see: the description, except for passkeysDisabled, whose text is looked
  // up in the engine's bundle.
  std::optional<std::string> errorDescription() const override;
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const AutoFillError& a, const AutoFillError& b) {
    return a.kind_ == b.kind_ && a.payload_ == b.payload_;
  }

 private:
  AutoFillError(Case kind, std::vector<std::string> payload);
  Case kind_;
  std::vector<std::string> payload_;
  std::string description_;
};

// Why an alias prefix was refused; the item-creation screens give each case its text.
class AliasPrefixError : public std::exception {
 public:
  enum class Case {
    emptyPrefix,
    disallowedCharacters,
    twoConsecutiveDots,
    dotAtTheEnd,
    dotAtTheStart,
    prefixToLong,
    unknown,
  };
  static constexpr std::array<Case, 7> allCases = {Case::emptyPrefix,   Case::disallowedCharacters,
                                                   Case::twoConsecutiveDots, Case::dotAtTheEnd,
                                                   Case::dotAtTheStart, Case::prefixToLong, Case::unknown};

  AliasPrefixError(Case value) : value(value) {}  // NOLINT: implicit, as the case is written
  // The case's name.
  const char* what() const noexcept override;
  friend bool operator==(const AliasPrefixError& a, const AliasPrefixError& b) { return a.value == b.value; }

  Case value;
};

// An error of a core-library family F, thrown: its text is the family's message form.
template <class Family>
class CoreError : public std::exception, public foundation::LocalizedError {
 public:
  CoreError(Family error, std::string message) : error_(std::move(error)), message_(std::move(message)) {}
  const Family& error() const { return error_; }
  std::optional<std::string> errorDescription() const override { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Family error_;
  std::string message_;
};

// Throws the family's error or the internal error of a failed offered operation.
[[noreturn]] void throwCoreError(const base::ApiError<passkey::PasskeyError>& error);
[[noreturn]] void throwCoreError(const base::ApiError<totp::TotpError>& error);
[[noreturn]] void throwCoreError(const base::ApiError<password_generator::PasswordGeneratorError>& error);
[[noreturn]] void throwCoreError(const base::InternalError& error);
[[noreturn]] void throwCoreError(const Core::DecodingError& error);

// The NSError a caught error bridges to: an NSError is itself; AutoFillError bridges to domain
// "AutoFillEngine.AutoFillError", its case's index as code and its errorDescription under
// NSLocalizedDescription; AliasPrefixError to "AutoFillEngine.AliasPrefixError" without user
// information; a core family to "<namespace>.<Family>" with its case's index and text; any
// other error to "AutoFillEngine.UnknownError" 0 with its text.
foundation::NSError bridgedNSError(const std::exception_ptr& error);

}  // namespace AutoFillEngine

template <>
struct std::hash<AutoFillEngine::AliasPrefixError> {
  std::size_t operator()(const AutoFillEngine::AliasPrefixError& e) const noexcept {
    return std::hash<int>()(static_cast<int>(e.value));
  }
};
