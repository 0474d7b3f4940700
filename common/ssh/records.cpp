/*
 * Turns an SshKeyError into text: message() hands the name chosen by case_name and the stored text
 * to base::case_message. A value outside the enumeration has an empty name.
 */
#include "common/ssh/records.h"

#include "common/base/error.h"

namespace ssh {

std::string_view case_name(SshKeyError::Case value) {
  switch (value) {
    case SshKeyError::InvalidPublicKey: return "InvalidPublicKey";
    case SshKeyError::InvalidPrivateKey: return "InvalidPrivateKey";
    case SshKeyError::GenerationFailed: return "GenerationFailed";
    case SshKeyError::InvalidPassword: return "InvalidPassword";
  }
  return "";
}

std::string SshKeyError::message() const { return base::case_message(case_name(value), text); }

}  // namespace ssh
