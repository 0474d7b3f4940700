#include "common/validation/email.h"
#include "mobile/password/api_result.h"
#include "mobile/validation/alias_prefix_validator.h"
#include "mobile/validation/email_validator.h"

namespace mobile {

base::ApiResult<void, AliasPrefixError> AliasPrefixValidator::validate(std::string_view prefix) const {
  return base::guard([&] { return to_api_result(validation::validate_alias_prefix(prefix)); });
}

std::expected<bool, base::InternalError> EmailValidator::is_email_valid(std::string_view email) const {
  return base::guard([&]() -> std::expected<bool, base::InternalError> { return validation::is_email_valid(email); });
}

}  // namespace mobile
