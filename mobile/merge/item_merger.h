#pragma once

// Offered object ItemMerger: merge plans of one or several items into a primary
// (common/merge/merge.h). Stateless; hold it in a std::shared_ptr where a shared handle is
// wanted. Besides its MergeError cases, fails with the internal error for an item it cannot
// read.

#include <span>

#include "common/base/error.h"
#include "common/merge/merge.h"

namespace mobile {

class ItemMerger {
 public:
  base::ApiResult<merge::MergePlan, merge::MergeError> plan_merge(const merge::ItemForMerge& primary,
                                                                  const merge::ItemForMerge& secondary) const;
  base::ApiResult<merge::GroupMergePlan, merge::MergeError> plan_group_merge(
      const merge::ItemForMerge& primary, std::span<const merge::ItemForMerge> secondaries) const;
};

}  // namespace mobile
