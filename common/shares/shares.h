#pragma once

// Which of a user's shares to show: for every target (a vault, or one item in a vault) the one
// share that gives the most, and an item share only when no share of its whole vault gives at
// least as much. Shares of vaults the user has hidden can be left out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shares {

enum class TargetType : std::int32_t { vault = 0, item = 1 };

struct Share {
  std::string shareId{};
  std::string vaultId{};  // for an item share, the item's vault
  TargetType targetType = TargetType::vault;
  std::string targetId{};
  std::string roleId{};
  std::uint16_t permissions = 0;  // not used here
  std::uint16_t flags = 0;        // bit 0: the share's vault is hidden
  bool userIsVaultOwner = false;
  bool isGroupShare = false;
  std::uint32_t createTime = 0;
  friend bool operator==(const Share&, const Share&) = default;
};

// "1" ranks 3, "2" ranks 2, "3" ranks 1 (after ASCII upper-casing, as one byte); every other
// role ranks 0. A higher rank gives more.
int role_rank(std::string_view role_id);

// The identifiers of the shares that stay visible, in no defined order. With `filter_hidden`,
// every share of a vault that any share marks hidden is left out.
std::vector<std::string> get_visible_shares(std::span<const Share> shares, bool filter_hidden);

}  // namespace shares
