/*
 * Implements the three offered validators by calling the validation namespace inside base::guard.
 * The alias prefix and the e-mail address go straight through, while a login has its texts checked
 * for UTF-8 first.
 */
#include "common/url/unicode.h"
#include "common/validation/email.h"
#include "mobile/password/api_result.h"
#include "mobile/validation/alias_prefix_validator.h"
#include "mobile/validation/email_validator.h"
#include "mobile/validation/login_validator.h"

namespace mobile {

base::ApiResult<void, AliasPrefixError> AliasPrefixValidator::validate(std::string_view prefix) const {
  return base::guard([&] { return to_api_result(validation::validate_alias_prefix(prefix)); });
}

std::expected<bool, base::InternalError> EmailValidator::is_email_valid(std::string_view email) const {
  return base::guard([&]() -> std::expected<bool, base::InternalError> { return validation::is_email_valid(email); });
}

base::ApiResult<void, LoginError> LoginValidator::validate(const Login& login) const {
  // The return type is spelled out because the two returns have different types.
  return base::guard([&]() -> base::ApiResult<void, LoginError> {
    // An absent totp counts as readable. The results are gathered into one flag, so the error
    // names the login and not the field.
    bool readable = url::is_valid_utf8(login.title) && url::is_valid_utf8(login.username) &&
                    url::is_valid_utf8(login.password) && (!login.totp || url::is_valid_utf8(*login.totp));
    for (const auto& u : login.urls) readable = readable && url::is_valid_utf8(u);
    if (!readable) return std::unexpected(base::argument_error("login", "not valid UTF-8"));
    return to_api_result(validation::validate_login(login));
  });
}

}  // namespace mobile
