#pragma once

// The offered username generator. Stateless.

#include <string>

#include "common/base/error.h"
#include "common/username/username_generator.h"

namespace mobile {

using username::UsernameGeneratorConfig;
using username::UsernameGeneratorError;
using username::WordTypes;

class UsernameGenerator {
 public:
  // A user name drawn from the calling thread's generator. A separator value outside
  // WordSeparator's cases is the internal error naming the argument "config".
  base::ApiResult<std::string, UsernameGeneratorError> generate(const UsernameGeneratorConfig& config) const;
};

}  // namespace mobile
