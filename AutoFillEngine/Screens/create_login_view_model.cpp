/*
 * Fills a new form's fields from the optional website and takes the alias prefix from that
 * website's host. Writing the password rates nothing by itself: updatePasswordStrength has to be
 * called after each write.
 */
#include "AutoFillEngine/Screens/create_login_view_model.h"

#include "platform/foundation/url.h"

namespace AutoFillEngine {

CreateLoginViewModel::CreateLoginViewModel(std::optional<std::string> website)
    : url(std::move(website)), getPasswordStrength_(UseCaseContainer::shared().getPasswordStrength()) {
  // Reads the member, because `website` has already been moved from.
  urls.set({url.value_or(std::string())});
  if (url) title.set(*url);
}

void CreateLoginViewModel::updatePasswordStrength() {
  passwordStrength = getPasswordStrength_->execute(password.get());
}

std::string aliasPrefix(const std::optional<std::string>& url) {
  if (!url) return {};
  auto parsed = foundation::URL::fromString(*url);
  if (!parsed) return {};
  return std::string(parsed->host().value_or(std::string_view()));
}

}  // namespace AutoFillEngine
