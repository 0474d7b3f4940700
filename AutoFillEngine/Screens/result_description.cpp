/*
 * Turns a login list's result into one line of text, taking failures from the stored exception and
 * successes from the action variant.
 */
#include "AutoFillEngine/Screens/result_description.h"

#include "AutoFillEngine/errors.h"

namespace AutoFillEngine {

std::string describe(const LoginListResult& result) {
  if (!result) {
    // The error is held as an exception pointer, so it has to be rethrown to learn its type.
    try {
      std::rethrow_exception(result.error());
    } catch (const AutoFillError& e) {
      return "failure(" + e.description() + ")";
    } catch (...) {
      return "failure(" + foundation::localizedDescription(std::current_exception()) + ")";
    }
  }
  // One overload per action: std::visit does not compile if an alternative has no matching
  // overload.
  struct Describe {
    std::string operator()(const AutoFillAction::AutofillPassword& a) const {
      return "autofillPassword(" + a.login.title + ", associatedUrl: " + a.associatedUrl.value_or("none") + ")";
    }
    std::string operator()(const AutoFillAction::AuthenticatePasskey& a) const {
      return "authenticatePasskey(" + a.login.title + ", " + a.passkey.keyId + ", " +
             a.parameters.relyingPartyIdentifier + ")";
    }
    std::string operator()(const AutoFillAction::RegisterPasskey& a) const {
      return "registerPasskey(" + a.login.title + ")";
    }
    std::string operator()(const AutoFillAction::Cancel&) const { return "cancel"; }
  };
  return std::visit(Describe{}, result->value);
}

}  // namespace AutoFillEngine
