/*
 * Checks that ItemMerger returns a plan, passes the planner's errors on with kind and wording, and
 * refuses unreadable texts under the argument's name.
 */
#include "mobile/merge/item_merger.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

merge::ItemForMerge item(std::string id, std::string title, models::ItemContent content = models::NoteItem{}) {
  models::ItemData data;
  data.title = std::move(title);
  data.content = std::move(content);
  return {std::move(id), "share", std::move(data)};
}

std::string message(const base::ApiError<merge::MergeError>& error) { return base::message_of(error); }

TEST(ItemMerger, PlansRefusesAndPassesMergeErrors) {
  const ItemMerger merger;
  const auto plan = merger.plan_merge(item("p", "a"), item("s", "b"));
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->actions.front(),
            (merge::MergeFieldAction{merge::MergeActionKind::keepPrimary, merge::MergeFieldKind::title}));

  const auto kinds = merger.plan_merge(item("p", "a"), item("s", "b", models::AliasItem{}));
  ASSERT_FALSE(kinds.has_value());
  // std::get throws if the error holds the internal error instead, so this also checks which
  // alternative came back.
  EXPECT_EQ(std::get<merge::MergeError>(kinds.error()).kind, merge::MergeError::Case::IncompatibleItemTypes);
  EXPECT_EQ(message(kinds.error()), "Cannot merge a Alias item into a Note item.");

  // The byte 0xFF occurs in no valid UTF-8 text.
  const auto unreadable = merger.plan_merge(item("p", "a"), item("s", "\xFF"));
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(message(unreadable.error()), "argument secondary: not valid UTF-8");

  // The second title is a three-byte character cut after two bytes, so the check has to go past
  // the first entry. The message names the argument, not the entry's position.
  const std::vector<merge::ItemForMerge> secondaries = {item("s1", "b"), item("s2", "\xE2\x82")};
  const auto group = merger.plan_group_merge(item("p", "a"), secondaries);
  ASSERT_FALSE(group.has_value());
  EXPECT_EQ(message(group.error()), "argument secondaries: not valid UTF-8");

  // One secondary is enough for a repeat, because the primary's own id counts as well.
  const auto repeated = merger.plan_group_merge(item("p", "a"), std::vector{item("p", "b")});
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(message(repeated.error()), "Item p appears more than once in the merge group.");
}

}  // namespace
}  // namespace mobile
