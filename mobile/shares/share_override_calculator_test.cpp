/*
 * Checks one filtered result, then spoils one field of the second share at a time to pin the exact
 * text of each refusal.
 */
#include "mobile/shares/share_override_calculator.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

TEST(ShareOverrideCalculator, VisibleSharesAndRefusals) {
  const ShareOverrideCalculator calculator;
  std::vector<shares::Share> list = {
      {.shareId = "a", .vaultId = "v", .targetId = "v", .roleId = "1"},
      {.shareId = "b", .vaultId = "v", .targetType = shares::TargetType::item, .targetId = "i", .roleId = "2"}};
  EXPECT_EQ(calculator.get_visible_shares(list, true), std::vector<std::string>{"a"});

  list[1].roleId = "\xFF";
  EXPECT_EQ(calculator.get_visible_shares(list, true).error().message, "argument shares: not valid UTF-8");
  list[1].roleId = "2";
  // The role is made readable again first, because the texts of a share are checked before its
  // type and would hide this error.
  list[1].targetType = static_cast<shares::TargetType>(2);
  EXPECT_EQ(calculator.get_visible_shares(list, false).error().message,
            "argument shares: Invalid TargetType enum value: 2");
}

}  // namespace
}  // namespace mobile
