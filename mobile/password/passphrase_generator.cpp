/*
 * Calls the core passphrase functions with the calling thread's random source, checking a config's
 * separator first and turning each result into the offered error form, all inside base::guard.
 */
#include "mobile/password/passphrase_generator.h"

#include "common/csprng/random_source.h"
#include "mobile/password/api_result.h"

namespace mobile {
namespace {

using Result = base::ApiResult<std::string, PasswordGeneratorError>;

// Returns the refusal, or nothing when the separator is one of the known cases.
std::optional<base::InternalError> check_config(const PassphraseConfig& config) {
  // A cast can put any number into the enum, so the number itself is checked: 9 is refused with
  // "argument config: Invalid WordSeparator enum value: 9".
  auto separator = string_modifiers::read_word_separator("config", static_cast<std::int64_t>(config.separator));
  if (!separator) return separator.error();
  return std::nullopt;
}

}  // namespace

base::ApiResult<std::vector<std::string>, PasswordGeneratorError> PassphraseGenerator::random_words(
    std::uint32_t word_count) const {
  return base::guard([&] {
    return to_api_result(passphrase_generator::random_words(csprng::thread_source(), word_count));
  });
}

Result PassphraseGenerator::generate_passphrase(const std::vector<std::string>& words,
                                                const PassphraseConfig& config) const {
  return base::guard([&]() -> Result {
    // Refusing here keeps an unknown separator from reaching the core function.
    if (auto refused = check_config(config)) return std::unexpected(*refused);
    return to_api_result(passphrase_generator::generate_passphrase(csprng::thread_source(), words, config));
  });
}

Result PassphraseGenerator::generate_random_passphrase(const PassphraseConfig& config) const {
  return base::guard([&]() -> Result {
    if (auto refused = check_config(config)) return std::unexpected(*refused);
    return to_api_result(passphrase_generator::generate_random_passphrase(csprng::thread_source(), config));
  });
}

}  // namespace mobile
