/*
 * Reduces a list of shares to the identifiers worth showing. One pass keeps a single winner per
 * target, the next takes the highest whole-vault rank for each vault, and the last drops item
 * winners which that rank covers. The maps hold views and pointers into the caller's shares, so
 * these must stay in place until the call returns.
 */
#include "common/shares/shares.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace shares {
namespace {

struct Target {
  std::string_view vault;
  TargetType type;
  std::string_view id;
  friend bool operator==(const Target&, const Target&) = default;
};

struct TargetHash {
  std::size_t operator()(const Target& t) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(t.vault);
    h = h * 31 + static_cast<std::size_t>(t.type);
    return h * 1000003 ^ hash(t.id);
  }
};

bool own_direct(const Share& share) { return share.userIsVaultOwner && !share.isGroupShare; }

// Whether `later` takes the place of the current winner of its target.
bool replaces(const Share& later, const Share& winner) {
  // Tested before the winner's own claim, so among several own direct shares the last in the input
  // wins, whatever their ranks.
  if (own_direct(later)) return true;
  if (own_direct(winner)) return false;
  const int later_rank = role_rank(later.roleId), winner_rank = role_rank(winner.roleId);
  if (later_rank != winner_rank) return later_rank > winner_rank;
  if (winner.isGroupShare && !later.isGroupShare) return true;
  // The comparison is strict, so equal times keep the share that came first.
  return winner.isGroupShare == later.isGroupShare && later.createTime < winner.createTime;
}

}  // namespace

int role_rank(std::string_view role_id) {
  if (role_id.size() != 1) return 0;
  switch (std::toupper(static_cast<unsigned char>(role_id[0]))) {
    case '1': return 3;
    case '2': return 2;
    case '3': return 1;
    default: return 0;
  }
}

std::vector<std::string> get_visible_shares(std::span<const Share> shares, bool filter_hidden) {
  // Gathered in a pass of its own, because a flag on a late share must also remove earlier shares
  // of that vault.
  std::unordered_set<std::string_view> hidden;
  if (filter_hidden) {
    for (const Share& share : shares) {
      if (share.flags & 1) hidden.insert(share.vaultId);
    }
  }

  // Winners in the order their targets first appear.
  std::unordered_map<Target, std::size_t, TargetHash> slot_of;
  std::vector<const Share*> winners;
  slot_of.reserve(shares.size());
  for (const Share& share : shares) {
    if (!hidden.empty() && hidden.contains(share.vaultId)) continue;
    // winners.size() is the slot a new target will get; for a known target try_emplace ignores it
    // and returns the existing slot.
    const auto [slot, fresh] =
        slot_of.try_emplace(Target{share.vaultId, share.targetType, share.targetId}, winners.size());
    if (fresh) {
      winners.push_back(&share);
    } else if (replaces(share, *winners[slot->second])) {
      winners[slot->second] = &share;
    }
  }

  // A vault with several whole-vault winners (other target identifiers) counts with the
  // highest of their ranks.
  std::unordered_map<std::string_view, int> vault_rank;
  for (const Share* winner : winners) {
    if (winner->targetType != TargetType::vault) continue;
    const int rank = role_rank(winner->roleId);
    const auto [entry, fresh] = vault_rank.try_emplace(winner->vaultId, rank);
    if (!fresh) entry->second = std::max(entry->second, rank);
  }

  std::vector<std::string> visible;
  visible.reserve(winners.size());
  for (const Share* winner : winners) {
    if (winner->targetType == TargetType::item) {
      const auto vault = vault_rank.find(winner->vaultId);
      // With vault rank 2, an item of rank 2 goes and one of rank 3 stays.
      if (vault != vault_rank.end() && vault->second >= role_rank(winner->roleId)) continue;
    }
    visible.push_back(winner->shareId);
  }
  return visible;
}

}  // namespace shares
