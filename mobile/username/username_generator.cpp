/*
 * Generates a user name from the calling thread's random source, with the outcome turned into an
 * ApiResult.
 */
#include "mobile/username/username_generator.h"

#include "common/csprng/random_source.h"
#include "mobile/password/api_result.h"

namespace mobile {

base::ApiResult<std::string, UsernameGeneratorError> UsernameGenerator::generate(
    const UsernameGeneratorConfig& config) const {
  using Result = base::ApiResult<std::string, UsernameGeneratorError>;
  return base::guard([&]() -> Result {
    // An absent separator needs no check; a present one is tested as an integer, before anything
    // is generated.
    if (config.separator) {
      auto separator = string_modifiers::read_word_separator("config", static_cast<std::int64_t>(*config.separator));
      if (!separator) return std::unexpected(separator.error());
    }
    return to_api_result(username::generate(csprng::thread_source(), config));
  });
}

}  // namespace mobile
