#pragma once

// Thin use cases over the core library's small services, each behind a protocol with one
// synchronous operation `execute`: they take the engine's and the platform's values, call one
// operation of one core object, and give the engine's values back. Core failures are thrown as
// CoreError of their family unless said otherwise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/models.h"
#include "Core/records.h"
#include "mobile/password/passphrase_generator.h"
#include "mobile/password/password_scorer.h"
#include "mobile/password/random_password_generator.h"
#include "mobile/totp/totp.h"
#include "mobile/url_matching/url_matching.h"
#include "mobile/validation/alias_prefix_validator.h"
#include "platform/authentication_services/service_identifier.h"
#include "platform/foundation/url.h"

namespace AutoFillEngine {

namespace AS = authentication_services;

class CalculateTotpTokenUseCase {
 public:
  virtual ~CalculateTotpTokenUseCase() = default;
  // The code of `uriOrSecret` (an otpauth URI or a bare secret) at now(); TotpError.
  virtual totp::TotpTokenResult execute(std::string_view uriOrSecret) const = 0;
};

class GeneratePasswordUseCase {
 public:
  virtual ~GeneratePasswordUseCase() = default;
  // A random password; PasswordGeneratorError.
  virtual std::string execute(std::uint32_t length, bool numbers, bool capitalLetters, bool specialCharacters) const = 0;
};

class GenerateRandomWordsUseCase {
 public:
  virtual ~GenerateRandomWordsUseCase() = default;
  // `count` random words; PasswordGeneratorError.
  virtual std::vector<std::string> execute(std::uint32_t count) const = 0;
};

class GeneratePassphraseUseCase {
 public:
  virtual ~GeneratePassphraseUseCase() = default;
  // `words` joined by the core's separator of the same name; PasswordGeneratorError.
  virtual std::string execute(const std::vector<std::string>& words, PassphraseWordSeparator separator, bool capitalise,
                              bool includeNumbers) const = 0;
};

class GetPasswordStrengthUseCase {
 public:
  virtual ~GetPasswordStrengthUseCase() = default;
  // None for the empty text (the scorer is not asked), else the scorer's class. Never throws.
  virtual std::optional<PasswordStrength> execute(std::string_view password) const = 0;
};

class ValidateAliasPrefixUseCase {
 public:
  virtual ~ValidateAliasPrefixUseCase() = default;
  // Returns when `prefix` is acceptable; throws only AliasPrefixError.
  virtual void execute(std::string_view prefix) const = 0;
};

class MatchUrlsUseCase {
 public:
  virtual ~MatchUrlsUseCase() = default;
  // Combined identifier to score for the logins that match `url` (the larger score for a
  // repeated identifier); empty when the matcher fails. Never throws.
  virtual std::unordered_map<std::string, std::int64_t> execute(const foundation::URL& url,
                                                                const std::vector<Core::BridgedLogin>& logins) const = 0;
};

class MapServiceIdentifierToURLUseCase {
 public:
  virtual ~MapServiceIdentifierToURLUseCase() = default;
  // The identifier's text as a URL when it parses with a scheme followed by "://"; otherwise
  // "https://" and the text, when that parses; otherwise none.
  virtual std::optional<foundation::URL> execute(const AS::ASCredentialServiceIdentifier& identifier) const = 0;
};

class OpenHostAppUseCase {
 public:
  virtual ~OpenHostAppUseCase() = default;
  // Hands "murvanekelto://" to the shared workspace; reports nothing.
  virtual void execute() const = 0;
};

class CalculateTotpToken final : public CalculateTotpTokenUseCase {
 public:
  explicit CalculateTotpToken(std::shared_ptr<const mobile::TotpTokenGenerator> generator) : generator_(std::move(generator)) {}
  totp::TotpTokenResult execute(std::string_view uriOrSecret) const override;

 private:
  std::shared_ptr<const mobile::TotpTokenGenerator> generator_;
};

class GeneratePassword final : public GeneratePasswordUseCase {
 public:
  explicit GeneratePassword(std::shared_ptr<const mobile::RandomPasswordGenerator> generator) : generator_(std::move(generator)) {}
  std::string execute(std::uint32_t length, bool numbers, bool capitalLetters, bool specialCharacters) const override;

 private:
  std::shared_ptr<const mobile::RandomPasswordGenerator> generator_;
};

class GenerateRandomWords final : public GenerateRandomWordsUseCase {
 public:
  explicit GenerateRandomWords(std::shared_ptr<const mobile::PassphraseGenerator> generator) : generator_(std::move(generator)) {}
  std::vector<std::string> execute(std::uint32_t count) const override;

 private:
  std::shared_ptr<const mobile::PassphraseGenerator> generator_;
};

class GeneratePassphrase final : public GeneratePassphraseUseCase {
 public:
  explicit GeneratePassphrase(std::shared_ptr<const mobile::PassphraseGenerator> generator) : generator_(std::move(generator)) {}
  std::string execute(const std::vector<std::string>& words, PassphraseWordSeparator separator, bool capitalise,
                      bool includeNumbers) const override;

 private:
  std::shared_ptr<const mobile::PassphraseGenerator> generator_;
};

class GetPasswordStrength final : public GetPasswordStrengthUseCase {
 public:
  explicit GetPasswordStrength(std::shared_ptr<const mobile::PasswordScorer> passwordScorer) : scorer_(std::move(passwordScorer)) {}
  std::optional<PasswordStrength> execute(std::string_view password) const override;

 private:
  std::shared_ptr<const mobile::PasswordScorer> scorer_;
};

class ValidateAliasPrefix final : public ValidateAliasPrefixUseCase {
 public:
  explicit ValidateAliasPrefix(std::shared_ptr<const mobile::AliasPrefixValidator> validator) : validator_(std::move(validator)) {}
  void execute(std::string_view prefix) const override;

 private:
  std::shared_ptr<const mobile::AliasPrefixValidator> validator_;
};

class MatchUrls final : public MatchUrlsUseCase {
 public:
  explicit MatchUrls(std::shared_ptr<const mobile::UrlMatcher> urlMatcher) : matcher_(std::move(urlMatcher)) {}
  std::unordered_map<std::string, std::int64_t> execute(const foundation::URL& url,
                                                        const std::vector<Core::BridgedLogin>& logins) const override;

 private:
  std::shared_ptr<const mobile::UrlMatcher> matcher_;
};

class MapServiceIdentifierToURL final : public MapServiceIdentifierToURLUseCase {
 public:
  std::optional<foundation::URL> execute(const AS::ASCredentialServiceIdentifier& identifier) const override;
};

class OpenHostApp final : public OpenHostAppUseCase {
 public:
  // The host application's URL scheme.
  static constexpr std::string_view kHostAppURL = "murvanekelto://";
  void execute() const override;
};

// The matcher's candidate for a login: its identifiers and each URL with the mode of the same
// name (an unknown mode number counting as default).
url_matching::UrlMatchingCandidate matchingCandidate(const Core::BridgedLogin& login);

// The core separator of the same name.
string_modifiers::WordSeparator coreWordSeparator(PassphraseWordSeparator separator);

}  // namespace AutoFillEngine
