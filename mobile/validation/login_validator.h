#pragma once

// The offered login validator. Stateless.

#include "common/base/error.h"
#include "common/validation/login.h"

namespace mobile {

using validation::Login;
using validation::LoginError;

class LoginValidator {
 public:
  // Nothing, or the first failing check's LoginError (see validation::validate_login). A record
  // whose texts are not UTF-8 is the internal error.
  base::ApiResult<void, LoginError> validate(const Login& login) const;
};

}  // namespace mobile
