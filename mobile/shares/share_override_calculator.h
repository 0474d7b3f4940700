#pragma once

// Offered object ShareOverrideCalculator: which of a user's shares to show
// (common/shares/shares.h). Stateless; hold it in a std::shared_ptr where a shared handle is
// wanted. Fails only with the internal error, for a share it cannot read.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/shares/shares.h"

namespace mobile {

class ShareOverrideCalculator {
 public:
  std::expected<std::vector<std::string>, base::InternalError> get_visible_shares(std::span<const shares::Share> shares,
                                                                                  bool filter_hidden) const;
};

}  // namespace mobile
