/*
 * Settles an error's display text once, at construction, so later reads only return it.
 */
#include "platform/foundation/ns_error.h"

namespace foundation {

NSError::NSError(std::string domain, std::int64_t code, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code), user_info_(std::move(userInfo)) {
  if (auto it = user_info_.find(NSLocalizedDescriptionKey); it != user_info_.end()) {
    description_ = it->second;
  } else {
    // Reads domain_ because the parameter has been moved from.
    description_ = "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
  }
}

}  // namespace foundation
