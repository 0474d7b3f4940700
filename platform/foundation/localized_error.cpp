/*
 * Turns an error into display text, unwrapping a caught exception by rethrowing it and passing
 * std::exceptions to the reference overload.
 */
#include "platform/foundation/localized_error.h"

namespace foundation {

std::string localizedDescription(const std::exception& error) {
  // The cast reaches a sideways base, so it depends on the object's runtime type.
  if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) {
    if (auto description = localized->errorDescription()) return *description;
  }
  return error.what();
}

std::string localizedDescription(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return localizedDescription(e);
  } catch (const LocalizedError& e) {
    if (auto description = e.errorDescription()) return *description;
  } catch (...) {
  }
  return "The operation couldn\u2019t be completed.";
}

}  // namespace foundation
