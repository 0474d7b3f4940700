/*
 * Table tests for role_rank and get_visible_shares. Each row lists shares in the short form S,
 * which visible() expands into Share values, runs and sorts, so the expected identifiers must be
 * written in sorted order. Input order within a row matters, since several rules depend on which
 * share comes first.
 */
#include "common/shares/shares.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace shares {
namespace {

// The trailing defaults let a row stop after the role; a row that sets a later field has to spell
// out the ones before it, in the order flags, owner, group, time.
struct S {
  const char* id;
  const char* vault;
  TargetType type;
  const char* target;
  const char* role;
  std::uint16_t flags = 0;
  bool owner = false;
  bool group = false;
  std::uint32_t time = 0;
};

std::vector<std::string> visible(const std::vector<S>& list, bool filter_hidden) {
  std::vector<Share> input;
  for (const S& s : list) {
    // Permissions are 0xFFFF for every share, so no row can depend on them.
    input.push_back({s.id, s.vault, s.type, s.target, s.role, 0xFFFF, s.flags, s.owner, s.group, s.time});
  }
  auto out = get_visible_shares(input, filter_hidden);
  // The function promises no order, so sorting makes the comparison stable.
  std::sort(out.begin(), out.end());
  return out;
}

constexpr TargetType V = TargetType::vault;
constexpr TargetType I = TargetType::item;

TEST(Shares, RoleRank) {
  struct Case {
    const char* role;
    int rank;
  };
  // "1 " and "11" start with a known digit but are two bytes long, so they rank 0 like the empty
  // role.
  const Case kCases[] = {{"1", 3}, {"2", 2}, {"3", 1}, {"4", 0}, {"0", 0}, {"a", 0}, {"1 ", 0}, {"", 0}, {"11", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(role_rank(c.role), c.rank);
  }
}

TEST(Shares, VisibleShares) {
  struct Case {
    const char* name;
    std::vector<S> shares;
    bool filter_hidden;
    std::vector<std::string> visible;
  };
  // Some rows turn on one detail. 0xFFFE sets every flag bit except bit 0, so nothing is hidden.
  // The time 0x80000000 would be negative as a signed number and thus older than 1; unsigned it is
  // newer, so "second" wins. In the row for the user's own vault, "own" has rank 0 and still holds
  // against rank 3, because direct ownership is tested before rank.
  const Case kCases[] = {
      {"no shares", {}, true, {}},
      {"one share", {{"a", "v", V, "v", "1"}}, true, {"a"}},
      {"one hidden share", {{"a", "v", V, "v", "1", 1}}, true, {}},
      {"one hidden share, not filtered", {{"a", "v", V, "v", "1", 1}}, false, {"a"}},
      {"other flag bits do not hide", {{"a", "v", V, "v", "1", 0xFFFE}}, true, {"a"}},
      {"a hidden item share hides its whole vault",
       {{"a", "v", V, "v", "3"}, {"b", "v", I, "i", "1", 1}, {"c", "w", I, "j", "1"}},
       true,
       {"c"}},
      {"the same, not filtered",
       {{"a", "v", V, "v", "3"}, {"b", "v", I, "i", "1", 1}, {"c", "w", I, "j", "1"}},
       false,
       {"a", "b", "c"}},
      {"an item share that gives more", {{"a", "v", V, "v", "2"}, {"b", "v", I, "i", "1"}}, true, {"a", "b"}},
      {"an item share that gives as much", {{"a", "v", V, "v", "2"}, {"b", "v", I, "i", "2"}}, true, {"a"}},
      {"an item share that gives less", {{"b", "v", I, "i", "2"}, {"a", "v", V, "v", "1"}}, true, {"a"}},
      {"an item share of rank 0", {{"a", "v", V, "v", "x"}, {"b", "v", I, "i", ""}}, true, {"a"}},
      {"an item share without a vault share", {{"b", "v", I, "i", ""}, {"a", "w", V, "w", "1"}}, true, {"a", "b"}},
      {"rank before group membership",
       {{"direct", "v", V, "v", "3"}, {"group", "v", V, "v", "1", 0, false, true}},
       true,
       {"group"}},
      {"equal ranks: direct over group, later",
       {{"group", "v", V, "v", "2", 0, false, true, 1}, {"direct", "v", V, "v", "2", 0, false, false, 9}},
       true,
       {"direct"}},
      {"equal ranks: direct over group, earlier",
       {{"direct", "v", V, "v", "2", 0, false, false, 9}, {"group", "v", V, "v", "2", 0, false, true, 1}},
       true,
       {"direct"}},
      {"equal ranks, both direct: the older",
       {{"new", "v", V, "v", "2", 0, false, false, 9}, {"old", "v", V, "v", "2", 0, false, false, 1}},
       true,
       {"old"}},
      {"equal ranks, both in groups: the older",
       {{"new", "v", V, "v", "2", 0, false, true, 9}, {"old", "v", V, "v", "2", 0, false, true, 1}},
       true,
       {"old"}},
      {"equal ranks and times: the first",
       {{"first", "v", V, "v", "2", 0, false, false, 5}, {"second", "v", V, "v", "2", 0, false, false, 5}},
       true,
       {"first"}},
      {"creation times compare unsigned",
       {{"first", "v", V, "v", "2", 0, false, false, 0x80000000}, {"second", "v", V, "v", "2", 0, false, false, 1}},
       true,
       {"second"}},
      {"the user's own vault",
       {{"own", "v", V, "v", "", 0, true}, {"admin", "v", V, "v", "1", 0, false, false, 0}},
       true,
       {"own"}},
      {"owned through a group counts as any share",
       {{"own", "v", V, "v", "3", 0, true, true}, {"admin", "v", V, "v", "1"}},
       true,
       {"admin"}},
      {"the last of the user's own",
       {{"own1", "v", V, "v", "1", 0, true}, {"own2", "v", V, "v", "", 0, true}, {"other", "v", V, "v", "1"}},
       true,
       {"own2"}},
      {"targets are told apart by vault, kind and identifier",
       {{"a", "v", V, "x", "2"}, {"b", "w", V, "x", "1"}, {"c", "v", I, "x", "1"}},
       true,
       {"a", "b", "c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible(c.shares, c.filter_hidden), c.visible);
  }
}

// A vault reached through whole-vault shares of several targets counts with the highest rank,
// whatever the order of the input.
TEST(Shares, SeveralVaultTargetsInOneVault) {
  // The whole-vault ranks are 1 and 3, and the item's is 2. The maximum, 3, covers the item; if
  // the last vault share seen decided, the item would show up whenever "low" came after "high".
  std::vector<S> list = {{"low", "v", V, "t1", "3"}, {"high", "v", V, "t2", "1"}, {"item", "v", I, "i", "2"}};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(visible(list, true), (std::vector<std::string>{"high", "low"}));
    // Rotating by one puts each of the three shares in front once over the three rounds.
    std::rotate(list.begin(), list.begin() + 1, list.end());
  }
}

}  // namespace
}  // namespace shares
