#pragma once

// The offered random-password generator. Stateless; share it through a std::shared_ptr or
// make one per use.

#include <string>

#include "common/base/error.h"
#include "common/password/generation_limit.h"
#include "common/password/password_generator.h"

namespace mobile {

using password_generator::kMaxGenerationCount;
using password_generator::PasswordGeneratorError;
using password_generator::RandomPasswordConfig;

class RandomPasswordGenerator {
 public:
  // A password of `config.length` characters drawn from the calling thread's generator.
  // FailToGenerate("Length exceeds 10000") above kMaxGenerationCount.
  base::ApiResult<std::string, PasswordGeneratorError> generate(const RandomPasswordConfig& config) const;
};

}  // namespace mobile
