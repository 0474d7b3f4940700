#pragma once

// The reference host's vault: a JSON file
//   {"unlocked": true, "passkeysDisabled": false, "acceptCreatedPasskeys": true,
//    "items": [{"login": {<BridgedLogin>}, "credentials": {<BridgedCredentials>},
//               "icon": "data:image/png;base64,..."}]}
// The three flags may be left out (defaults as shown) and so may "icon" (the host then answers
// no icon); where present each has its type. Every login and credentials object is checked
// with Core's decoders when the vault is read. A file that breaks a rule is refused with one
// line naming the file, the member and the reason; values are never quoted (they may be
// secrets).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/records.h"

namespace reference_host {

inline constexpr std::size_t kMaxVaultSize = 64 * 1024 * 1024;
// The vault's own three levels above a login, and the records' own limit inside it.
inline constexpr int kMaxVaultDepth = 3 + Core::kMaxJSONDepth;

struct VaultItem {
  Core::BridgedLogin login;
  std::string loginJson;        // as it is sent
  std::string credentialsJson;  // as it is sent
  std::optional<std::string> icon;
};

struct Vault {
  bool unlocked = true;
  bool passkeysDisabled = false;
  bool acceptCreatedPasskeys = true;
  std::vector<VaultItem> items;

  // The items text: the JSON array of every item's login.
  std::string itemsJson() const;
  const VaultItem* find(const std::string& shareId, const std::string& itemId) const;
  // Adds a passkey the extension created to the item's credentials and login (in memory), so
  // that a later assertion finds it; false when there is no such item.
  bool keepCreatedPasskey(const std::string& shareId, const std::string& itemId, const Core::Passkey& passkey);
};

// The vault in `text`; errors start with `name` (the file's path).
std::expected<Vault, std::string> parseVault(std::string_view text, const std::string& name);
std::expected<Vault, std::string> readVault(const std::filesystem::path& path);

}  // namespace reference_host
