/*
 * Runs the core password generator on the calling thread's random source inside base::guard and
 * gives its failure back as the offered family error.
 */
#include "mobile/password/random_password_generator.h"

#include "common/csprng/random_source.h"
#include "mobile/password/api_result.h"

namespace mobile {

base::ApiResult<std::string, PasswordGeneratorError> RandomPasswordGenerator::generate(
    const RandomPasswordConfig& config) const {
  return base::guard([&] {
    return to_api_result(password_generator::generate(csprng::thread_source(), config));
  });
}

}  // namespace mobile
