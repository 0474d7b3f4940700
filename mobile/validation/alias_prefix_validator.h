#pragma once

// The offered alias-prefix validator. Stateless.

#include <string_view>

#include "common/base/error.h"
#include "common/validation/alias_prefix.h"

namespace mobile {

using validation::ALIAS_PREFIX_MAX_LENGTH;
using validation::AliasPrefixError;

class AliasPrefixValidator {
 public:
  // Nothing, or the first failing test's AliasPrefixError.
  base::ApiResult<void, AliasPrefixError> validate(std::string_view prefix) const;
};

}  // namespace mobile
