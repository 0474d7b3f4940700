#pragma once

// Offered object DuplicateItemDetector: the groups of duplicate items among items from any
// vaults (common/duplicate/duplicate.h). Stateless; hold it in a std::shared_ptr where a shared
// handle is wanted. Fails only with the internal error, for an item it cannot read.

#include <expected>
#include <span>
#include <vector>

#include "common/base/error.h"
#include "common/duplicate/duplicate.h"

namespace mobile {

class DuplicateItemDetector {
 public:
  std::expected<std::vector<duplicate::DuplicateItemGroup>, base::InternalError> find_duplicates(
      std::span<const duplicate::ItemForDuplicateDetection> items) const;
};

}  // namespace mobile
