#pragma once

// The new-login form's model: what the user enters, the password's strength class, the website
// the form was opened with and the alias confirmed last. It stores, sends and validates nothing.
// Main actor only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/models.h"
#include "AutoFillEngine/Screens/alias_records.h"
#include "platform/ui/observable.h"

namespace AutoFillEngine {

class CreateLoginViewModel : public ui::Observable {
 public:
  // A fresh form: with a website, the title and the only website entry are that text (used
  // unchanged, an empty one included); without one, the title is empty and there is one empty
  // entry. `url` keeps the given value.
  explicit CreateLoginViewModel(std::optional<std::string> url);

  // Observed; a write of an equal value tells nobody. The form's add and clear edits of `urls`
  // and every write of `customFields` (whose values have no equality) go through modify, which
  // always tells.
  ui::Published<std::string> title{this};
  ui::Published<std::string> email{this};
  ui::Published<std::string> username{this};          // neither shown nor changed by the form
  ui::Published<bool> separateEmailUsername{this};    // neither shown nor changed by the form
  ui::Published<std::string> password{this};
  ui::Published<std::string> totpUri{this};
  ui::Published<std::vector<std::string>> urls{this};  // never empty
  ui::Published<std::string> note{this};
  ui::Published<std::vector<CustomFieldUiModel>> customFields{this};
  ui::Published<std::optional<PasswordStrength>> passwordStrength{this};

  // Plain fields: writing them redraws nothing.
  std::optional<std::string> url;
  std::optional<AliasCreationInfo> aliasCreationInfo;

  // `passwordStrength` from the strength use case for `password` (none for the empty text,
  // without asking the scorer); the use case is resolved on the first call.
  void updatePasswordStrength();

 private:
  di::Injected<std::shared_ptr<GetPasswordStrengthUseCase>> getPasswordStrength_;
};

// The alias generator's first prefix for the form's website: the host of `url` read as an RFC
// 3986 URI reference, as written (percent-encoded); empty without a website, or when the text
// does not parse or has no host (a bare host name is a relative path: "example.com" has none,
// "//example.com" has one).
std::string aliasPrefix(const std::optional<std::string>& url);

}  // namespace AutoFillEngine
