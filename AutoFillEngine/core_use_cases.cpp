#include "AutoFillEngine/core_use_cases.h"

#include <algorithm>

#include "AutoFillEngine/wall_clock.h"
#include "platform/appkit/workspace.h"

namespace AutoFillEngine {

totp::TotpTokenResult CalculateTotpToken::execute(std::string_view uriOrSecret) const {
  const auto seconds = now().time_since_epoch().count();
  auto result = generator_->generate_token(uriOrSecret, static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)));
  if (!result) throwCoreError(result.error());
  return std::move(*result);
}

std::string GeneratePassword::execute(std::uint32_t length, bool numbers, bool capitalLetters,
                                      bool specialCharacters) const {
  mobile::RandomPasswordConfig config;
  config.length = length;
  config.numbers = numbers;
  config.uppercase_letters = capitalLetters;
  config.symbols = specialCharacters;
  auto password = generator_->generate(config);
  if (!password) throwCoreError(password.error());
  return std::move(*password);
}

std::vector<std::string> GenerateRandomWords::execute(std::uint32_t count) const {
  auto words = generator_->random_words(count);
  if (!words) throwCoreError(words.error());
  return std::move(*words);
}

string_modifiers::WordSeparator coreWordSeparator(PassphraseWordSeparator separator) {
  using W = string_modifiers::WordSeparator;
  switch (separator) {
    case PassphraseWordSeparator::numbersAndSymbols: return W::numbersAndSymbols;
    case PassphraseWordSeparator::numbers: return W::numbers;
    case PassphraseWordSeparator::underscores: return W::underscores;
    case PassphraseWordSeparator::commas: return W::commas;
    case PassphraseWordSeparator::periods: return W::periods;
    case PassphraseWordSeparator::spaces: return W::spaces;
    case PassphraseWordSeparator::hyphens: return W::hyphens;
  }
  return W::hyphens;
}

std::string GeneratePassphrase::execute(const std::vector<std::string>& words, PassphraseWordSeparator separator,
                                        bool capitalise, bool includeNumbers) const {
  mobile::PassphraseConfig config;
  config.separator = coreWordSeparator(separator);
  config.capitalise = capitalise;
  config.include_numbers = includeNumbers;
  config.count = 0;  // the words are given
  auto passphrase = generator_->generate_passphrase(words, config);
  if (!passphrase) throwCoreError(passphrase.error());
  return std::move(*passphrase);
}

std::optional<PasswordStrength> GetPasswordStrength::execute(std::string_view password) const {
  if (password.empty()) return std::nullopt;
  auto score = scorer_->check_score(password);
  if (!score) return std::nullopt;
  switch (*score) {
    case mobile::PasswordScore::vulnerable: return PasswordStrength::vulnerable;
    case mobile::PasswordScore::weak: return PasswordStrength::weak;
    case mobile::PasswordScore::strong: return PasswordStrength::strong;
  }
  return std::nullopt;
}

void ValidateAliasPrefix::execute(std::string_view prefix) const {
  auto result = validator_->validate(prefix);
  if (result) return;
  const auto* error = std::get_if<mobile::AliasPrefixError>(&result.error());
  if (!error) throw AliasPrefixError(AliasPrefixError::Case::unknown);
  using CoreCase = mobile::AliasPrefixError::Case;
  using Engine = AliasPrefixError::Case;
  switch (error->kind) {
    case CoreCase::TwoConsecutiveDots: throw AliasPrefixError(Engine::twoConsecutiveDots);
    case CoreCase::InvalidCharacter: throw AliasPrefixError(Engine::disallowedCharacters);
    case CoreCase::DotAtTheBeginning: throw AliasPrefixError(Engine::dotAtTheStart);
    case CoreCase::DotAtTheEnd: throw AliasPrefixError(Engine::dotAtTheEnd);
    case CoreCase::PrefixTooLong: throw AliasPrefixError(Engine::prefixToLong);
    case CoreCase::PrefixEmpty: throw AliasPrefixError(Engine::emptyPrefix);
  }
  throw AliasPrefixError(Engine::unknown);
}

url_matching::UrlMatchingCandidate matchingCandidate(const Core::BridgedLogin& login) {
  using Mode = Core::BridgedAutofillUrl::Mode;
  using CoreMode = url_matching::AutofillUrlMode;
  url_matching::UrlMatchingCandidate candidate{login.itemId, login.shareId, {}};
  candidate.urlMode.reserve(login.autofillUrls.size());
  for (const auto& url : login.autofillUrls) {
    CoreMode mode = CoreMode::default_;
    switch (url.knownMode().value_or(Mode::defaultMode)) {
      case Mode::defaultMode: mode = CoreMode::default_; break;
      case Mode::exact: mode = CoreMode::exact; break;
      case Mode::never: mode = CoreMode::never; break;
      case Mode::startWith: mode = CoreMode::startWith; break;
      case Mode::pattern: mode = CoreMode::pattern; break;
      case Mode::regularExpression: mode = CoreMode::regularExpression; break;
      case Mode::exactPath: mode = CoreMode::exactPath; break;
    }
    candidate.urlMode.push_back({url.url, mode});
  }
  return candidate;
}

std::unordered_map<std::string, std::int64_t> MatchUrls::execute(const foundation::URL& url,
                                                                const std::vector<Core::BridgedLogin>& logins) const {
  std::vector<url_matching::UrlMatchingCandidate> candidates;
  candidates.reserve(logins.size());
  for (const auto& login : logins) candidates.push_back(matchingCandidate(login));
  std::unordered_map<std::string, std::int64_t> scores;
  auto results = matcher_->match_urls(url.absoluteString(), candidates, std::nullopt);
  if (!results) return scores;
  for (const auto& result : *results) {
    auto [it, inserted] = scores.try_emplace(result.shareId + "::" + result.itemId, result.score);
    if (!inserted) it->second = std::max<std::int64_t>(it->second, result.score);
  }
  return scores;
}

std::optional<foundation::URL> MapServiceIdentifierToURL::execute(const AS::ASCredentialServiceIdentifier& identifier) const {
  // A text keeps its scheme only when "://" follows it: by the grammar "example.com:443" is the
  // scheme "example.com" with the path "443", which names no site.
  if (auto url = foundation::URL::fromString(identifier.identifier)) {
    if (url->scheme() && std::string_view(url->absoluteString()).substr(url->scheme()->size()).starts_with("://")) {
      return url;
    }
  }
  return foundation::URL::fromString("https://" + identifier.identifier);
}

void OpenHostApp::execute() const {
  if (auto url = foundation::URL::fromString(kHostAppURL)) appkit::NSWorkspace::shared().open(*url);
}

}  // namespace AutoFillEngine
