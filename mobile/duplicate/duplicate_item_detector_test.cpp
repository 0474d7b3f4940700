/*
 * Checks the grouping of equal notes and the refusal of unreadable entries.
 */
#include "mobile/duplicate/duplicate_item_detector.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

duplicate::ItemForDuplicateDetection note(std::string id, std::string text) {
  models::ItemData item;
  item.note = std::move(text);
  return {std::move(id), "share", std::move(item)};
}

TEST(DuplicateItemDetector, FindsGroupsAndRefusesUnreadableItems) {
  const DuplicateItemDetector detector;
  const std::vector<duplicate::ItemForDuplicateDetection> items = {note("a", "n"), note("b", "m"), note("c", "n")};
  // "a" and "c" share the note "n"; "b" has no partner and forms no group of one.
  EXPECT_EQ(detector.find_duplicates(items),
            (std::vector<duplicate::DuplicateItemGroup>{{{{"a", "share"}, {"c", "share"}}}}));

  // One bad id and one bad note: 0xFF is never valid, and 0xC3 lacks its continuation byte.
  for (const auto& bad : {note("\xFF", "n"), note("a", "\xC3")}) {
    const auto refused = detector.find_duplicates(std::vector{items[0], bad});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "argument items: not valid UTF-8");
  }
}

}  // namespace
}  // namespace mobile
