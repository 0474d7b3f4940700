/*
 * Checks that each entry can be read, then leaves the grouping to common/duplicate.
 */
#include "mobile/duplicate/duplicate_item_detector.h"

#include "types/models/arguments.h"

namespace mobile {

std::expected<std::vector<duplicate::DuplicateItemGroup>, base::InternalError> DuplicateItemDetector::find_duplicates(
    std::span<const duplicate::ItemForDuplicateDetection> items) const {
  return base::guard([&]() -> std::expected<std::vector<duplicate::DuplicateItemGroup>, base::InternalError> {
    for (const auto& entry : items) {
      // The first unreadable id or item ends the call with no partial result; the message names
      // only the argument "items", not the entry.
      auto refused = models::unreadable_texts("items", {entry.itemId, entry.shareId});
      if (!refused) refused = models::unreadable_item("items", entry.item);
      if (refused) return std::unexpected(std::move(*refused));
    }
    return duplicate::find_duplicates(items);
  });
}

}  // namespace mobile
