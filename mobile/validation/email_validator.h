#pragma once

// The offered e-mail address validator. Stateless.

#include <expected>
#include <string_view>

#include "common/base/error.h"

namespace mobile {

class EmailValidator {
 public:
  // Whether `email` is an e-mail address (see validation::is_email_valid).
  std::expected<bool, base::InternalError> is_email_valid(std::string_view email) const;
};

}  // namespace mobile
