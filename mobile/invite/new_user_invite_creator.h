#pragma once

// Offered object NewUserInviteCreator: the body signed when a new user is invited
// (common/invite/invite.h). Stateless; hold it in a std::shared_ptr where a shared handle is
// wanted. Fails only with the internal error, for an e-mail text that is not UTF-8.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "common/base/error.h"

namespace mobile {

class NewUserInviteCreator {
 public:
  std::expected<std::vector<std::uint8_t>, base::InternalError> create_signature_body(
      std::string_view email, std::span<const std::uint8_t> vault_key) const;
};

}  // namespace mobile
