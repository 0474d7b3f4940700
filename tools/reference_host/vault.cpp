#include "tools/reference_host/vault.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace reference_host {

std::string Vault::itemsJson() const {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].loginJson;
  return out + "]";
}

const VaultItem* Vault::find(const std::string& shareId, const std::string& itemId) const {
  for (const auto& item : items) {
    if (item.login.shareId == shareId && item.login.itemId == itemId) return &item;
  }
  return nullptr;
}

std::expected<Vault, std::string> readVault(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object() || !json.contains("items") || !json["items"].is_array()) {
    return std::unexpected(path.string() + " is not a vault (an object with an \"items\" array)");
  }
  Vault vault;
  vault.unlocked = json.value("unlocked", true);
  vault.passkeysDisabled = json.value("passkeysDisabled", false);
  vault.acceptCreatedPasskeys = json.value("acceptCreatedPasskeys", true);
  for (const auto& entry : json["items"]) {
    if (!entry.is_object() || !entry.contains("login") || !entry.contains("credentials")) {
      return std::unexpected("every item needs \"login\" and \"credentials\"");
    }
    VaultItem item;
    item.loginJson = entry["login"].dump();
    item.credentialsJson = entry["credentials"].dump();
    auto login = Core::decodeBridgedLogin(item.loginJson);
    if (!login) return std::unexpected("login: " + login.error().message());
    if (auto credentials = Core::decodeBridgedCredentials(item.credentialsJson); !credentials) {
      return std::unexpected("credentials of " + login->id() + ": " + credentials.error().message());
    }
    item.login = std::move(*login);
    if (entry.contains("icon") && entry["icon"].is_string()) item.icon = entry["icon"].get<std::string>();
    vault.items.push_back(std::move(item));
  }
  return vault;
}

bool Vault::keepCreatedPasskey(const std::string& shareId, const std::string& itemId, const Core::Passkey& passkey) {
  for (auto& item : items) {
    if (item.login.shareId != shareId || item.login.itemId != itemId) continue;
    auto login = nlohmann::ordered_json::parse(item.loginJson);
    auto credentials = nlohmann::ordered_json::parse(item.credentialsJson);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    login["passkeys"].push_back({{"keyId", passkey.keyId},
                                 {"rpId", passkey.rpId},
                                 {"userName", passkey.userName},
                                 {"userHandle", passkey.userHandle},
                                 {"credentialId", passkey.credentialId},
                                 {"domain", passkey.domain},
                                 {"createTime", now.count()},
                                 {"deviceName", "Reference host"},
                                 {"appVersion", "1.0.0"}});
    credentials["passkeys"].push_back({{"keyId", passkey.keyId},
                                       {"rpId", passkey.rpId},
                                       {"userName", passkey.userName},
                                       {"userHandle", passkey.userHandle},
                                       {"credentialId", passkey.credentialId},
                                       {"content", passkey.content}});
    auto decoded = Core::decodeBridgedLogin(login.dump());
    if (!decoded) return false;
    item.login = std::move(*decoded);
    item.loginJson = login.dump();
    item.credentialsJson = credentials.dump();
    return true;
  }
  return false;
}

}  // namespace reference_host
