/*
 * Plans merges after checking that the items' texts can be read. Both methods run inside
 * base::guard, return the first refusal under its argument's name, and only then call the planner,
 * whose MergeError is passed on as it is. Nothing is kept between calls.
 */
#include "mobile/merge/item_merger.h"

#include <optional>
#include <string_view>

#include "types/models/arguments.h"

namespace mobile {
namespace {

// Empty when the item is readable. The two ids are checked before the contents, so a bad id is the
// one reported when both are bad.
std::optional<base::InternalError> unreadable(std::string_view argument, const merge::ItemForMerge& entry) {
  if (auto refused = models::unreadable_texts(argument, {entry.itemId, entry.shareId})) return refused;
  return models::unreadable_item(argument, entry.item);
}

// Lifts the planner's result into ApiResult, whose error can also hold an internal error.
template <class T>
base::ApiResult<T, merge::MergeError> offered(std::expected<T, merge::MergeError> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

}  // namespace

base::ApiResult<merge::MergePlan, merge::MergeError> ItemMerger::plan_merge(
    const merge::ItemForMerge& primary, const merge::ItemForMerge& secondary) const {
  return base::guard([&]() -> base::ApiResult<merge::MergePlan, merge::MergeError> {
    auto refused = unreadable("primary", primary);
    if (!refused) refused = unreadable("secondary", secondary);
    if (refused) return std::unexpected(std::move(*refused));
    return offered(merge::plan_merge(primary, secondary));
  });
}

base::ApiResult<merge::GroupMergePlan, merge::MergeError> ItemMerger::plan_group_merge(
    const merge::ItemForMerge& primary, std::span<const merge::ItemForMerge> secondaries) const {
  return base::guard([&]() -> base::ApiResult<merge::GroupMergePlan, merge::MergeError> {
    auto refused = unreadable("primary", primary);
    for (const auto& secondary : secondaries) {
      // Keeps the first refusal: without the break a later readable item would overwrite it with
      // an empty one.
      if (refused) break;
      refused = unreadable("secondaries", secondary);
    }
    if (refused) return std::unexpected(std::move(*refused));
    return offered(merge::plan_group_merge(primary, secondaries));
  });
}

}  // namespace mobile
