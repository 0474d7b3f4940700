#pragma once

// Finds, among items taken from any vaults, the groups of items that duplicate one another.
// Logins are duplicates when they share an account (user name with user name, or e-mail with
// e-mail) and a password, and are used in the same place (a common root domain of their
// addresses, or a common Android app when addresses do not decide); every other kind but
// aliases when content, note and custom fields are all equal and not empty. Groups are the
// connected components of that relation, so a chain A-B-C is one group.

#include <span>
#include <string>
#include <vector>

#include "types/models/item.h"

namespace duplicate {

struct ItemForDuplicateDetection {
  std::string itemId{};   // copied to the result unchanged
  std::string shareId{};  // copied to the result unchanged
  models::ItemData item{};
  friend bool operator==(const ItemForDuplicateDetection&, const ItemForDuplicateDetection&) = default;
};

struct DuplicateItemIdentifier {
  std::string itemId{};
  std::string shareId{};
  friend bool operator==(const DuplicateItemIdentifier&, const DuplicateItemIdentifier&) = default;
};

struct DuplicateItemGroup {
  std::vector<DuplicateItemIdentifier> items{};  // two or more, in input order
  friend bool operator==(const DuplicateItemGroup&, const DuplicateItemGroup&) = default;
};

// The groups of duplicates among `items`, each listing its members in input order; an item in
// no group does not appear. Groups come in no defined order. Never fails.
std::vector<DuplicateItemGroup> find_duplicates(std::span<const ItemForDuplicateDetection> items);

// An item whose note, custom fields and content text are all empty; such items are never
// duplicates.
bool is_empty_item(const models::ItemData& item);

}  // namespace duplicate
