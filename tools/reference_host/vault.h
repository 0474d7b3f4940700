#pragma once

// The reference host's vault: a JSON file
//   {"unlocked": true, "passkeysDisabled": false, "acceptCreatedPasskeys": true,
//    "items": [{"login": {<BridgedLogin>}, "credentials": {<BridgedCredentials>},
//               "icon": "data:image/png;base64,..."}]}
// "icon" may be left out (the host then answers no icon). Every login and credentials object
// is checked with Core's decoders when the vault is read.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/records.h"

namespace reference_host {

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

std::expected<Vault, std::string> readVault(const std::filesystem::path& path);

}  // namespace reference_host
