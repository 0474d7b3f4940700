/*
 * Loads the reference host's vault and serves lookups on it. readVault collects the file's bytes
 * and hands them to parseVault, which stops at the first broken rule and returns one error line,
 * so a caller gets either a fully checked vault or none. An item holds its login twice, decoded
 * for matching ids and as JSON text for sending; keepCreatedPasskey therefore has to replace both
 * together.
 */
#include "tools/reference_host/vault.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace reference_host {
namespace {

using nlohmann::json;

// Thrown from the parser callback. It does not derive from json::exception, so the handlers for
// nlohmann's own errors cannot mistake it for bad syntax.
struct TooDeep {};

// Lets an error say what was found without quoting the value. The default covers nlohmann's three
// number types: signed, unsigned and floating point.
const char* json_type(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::binary: return "binary";
    case json::value_t::discarded: return "discarded";
    default: return "a number";
  }
}

// nlohmann's message without its prefix and without the token it last read (a secret, maybe).
std::string parse_reason(const json::parse_error& e) {
  std::string what = e.what();
  // The first ": " ends nlohmann's exception id and position. Cutting at "; last read" also drops
  // any "expected" hint that follows the token.
  if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
  if (auto token = what.find("; last read"); token != std::string::npos) what.erase(token);
  return what;
}

}  // namespace

std::string Vault::itemsJson() const {
  // Joins the stored texts without parsing them again; a vault with no items gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].loginJson;
  return out + "]";
}

// With duplicate ids the first item wins, since parseVault does not refuse duplicates. The pointer
// leads into items, so adding or removing items can leave it dangling.
const VaultItem* Vault::find(const std::string& shareId, const std::string& itemId) const {
  for (const auto& item : items) {
    if (item.login.shareId == shareId && item.login.itemId == itemId) return &item;
  }
  return nullptr;
}

std::expected<Vault, std::string> parseVault(std::string_view text, const std::string& name) {
  // An empty member drops the middle part: "v.json: items[2].login: missing" against "v.json: not
  // valid JSON".
  auto refuse = [&name](const std::string& member, const std::string& reason) {
    return std::unexpected(name + ": " + (member.empty() ? "" : member + ": ") + reason);
  };
  if (text.size() > kMaxVaultSize) return refuse("", "larger than " + std::to_string(kMaxVaultSize >> 20) + " MiB");
  json root;
  try {
    // The depth is checked while parsing: a deeper document is never built (nor later walked
    // by anything recursive).
    json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
      // Throwing ends the parse at once; returning false would only drop the value and let the
      // parser go on.
      if (depth > kMaxVaultDepth) throw TooDeep{};
      return true;
    };
    root = json::parse(text.begin(), text.end(), limit_depth);
  } catch (const TooDeep&) {
    return refuse("", "nested more than " + std::to_string(kMaxVaultDepth) + " levels deep");
  } catch (const json::parse_error& e) {
    // nlohmann counts the bytes read, the offending one included (the end of input counts as
    // one): the offset of that byte is one less.
    return refuse("", "not valid JSON at byte " + std::to_string(e.byte > 0 ? e.byte - 1 : 0) + ": " + parse_reason(e));
  } catch (const json::out_of_range&) {
    return refuse("", "not valid JSON: a number too large to read");  // nlohmann's text quotes it
  } catch (const json::exception&) {
    return refuse("", "not valid JSON");
  }
  if (!root.is_object()) return refuse("", "not a vault: " + std::string(json_type(root)) + ", not an object");
  Vault vault;
  for (auto [key, field] : {std::pair{"unlocked", &vault.unlocked}, std::pair{"passkeysDisabled", &vault.passkeysDisabled},
                            std::pair{"acceptCreatedPasskeys", &vault.acceptCreatedPasskeys}}) {
    // An absent flag keeps the default from Vault, but an explicit null counts as present and is
    // refused.
    auto it = root.find(key);
    if (it == root.end()) continue;
    if (!it->is_boolean()) return refuse(key, std::string("must be true or false, not ") + json_type(*it));
    *field = it->get<bool>();
  }
  auto items = root.find("items");
  // Unlike the flags, items has no default; an empty array is accepted.
  if (items == root.end()) return refuse("items", "missing");
  if (!items->is_array()) return refuse("items", std::string("must be an array, not ") + json_type(*items));
  for (std::size_t i = 0; i < items->size(); ++i) {
    const json& entry = (*items)[i];
    std::string at = "items[" + std::to_string(i) + "]";
    if (!entry.is_object()) return refuse(at, std::string("must be an object, not ") + json_type(entry));
    // Both members must be known to exist before they are indexed below: on a const json,
    // operator[] with an absent key is undefined behaviour.
    for (const char* member : {"login", "credentials"}) {
      auto it = entry.find(member);
      if (it == entry.end()) return refuse(at + "." + member, "missing");
      if (!it->is_object()) return refuse(at + "." + member, std::string("must be an object, not ") + json_type(*it));
    }
    VaultItem item;
    // What is sent is this compact dump, not the file's own bytes, and the decoders below check
    // the same text.
    item.loginJson = entry["login"].dump();
    item.credentialsJson = entry["credentials"].dump();
    auto login = Core::decodeBridgedLogin(item.loginJson);
    if (!login) return refuse(at + ".login", login.error().message());
    // Decoded only as a check; the result is dropped and the text alone is kept.
    if (auto credentials = Core::decodeBridgedCredentials(item.credentialsJson); !credentials) {
      return refuse(at + ".credentials", credentials.error().message());
    }
    item.login = std::move(*login);
    if (auto icon = entry.find("icon"); icon != entry.end()) {
      if (!icon->is_string()) return refuse(at + ".icon", std::string("must be a string, not ") + json_type(*icon));
      item.icon = icon->get<std::string>();
    }
    vault.items.push_back(std::move(item));
  }
  return vault;
}

std::expected<Vault, std::string> readVault(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::string text;
  char chunk[64 * 1024];
  // Read up to one byte past the limit: enough to refuse the file.
  while (text.size() <= kMaxVaultSize && in.read(chunk, sizeof chunk).gcount() > 0) {
    // The last read usually comes up short and sets failbit, yet its bytes count: a file of 100000
    // bytes arrives as 65536 and then 34464.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // The end of the file also stops the loop, but sets only eofbit and failbit; badbit means a real
  // read error.
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return parseVault(text, path.string());
}

bool Vault::keepCreatedPasskey(const std::string& shareId, const std::string& itemId, const Core::Passkey& passkey) {
  for (auto& item : items) {
    if (item.login.shareId != shareId || item.login.itemId != itemId) continue;
    // ordered_json keeps the members in the order of the text, and new ones in the order they are
    // written below.
    auto login = nlohmann::ordered_json::parse(item.loginJson);
    auto credentials = nlohmann::ordered_json::parse(item.credentialsJson);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // When the login has no "passkeys" member, operator[] creates a null and push_back turns it
    // into an array.
    login["passkeys"].push_back({{"keyId", passkey.keyId},
                                 {"rpId", passkey.rpId},
                                 {"userName", passkey.userName},
                                 {"userHandle", passkey.userHandle},
                                 {"credentialId", passkey.credentialId},
                                 {"domain", passkey.domain},
                                 {"createTime", now.count()},
                                 {"deviceName", "Reference host"},
                                 {"appVersion", "1.0.0"}});
    // The passkey's content goes into the credentials alone, because the login text is part of
    // every unlocked items answer.
    credentials["passkeys"].push_back({{"keyId", passkey.keyId},
                                       {"rpId", passkey.rpId},
                                       {"userName", passkey.userName},
                                       {"userHandle", passkey.userHandle},
                                       {"credentialId", passkey.credentialId},
                                       {"content", passkey.content}});
    // Both edits are on copies until here, so a login the decoder refuses returns false and leaves
    // the item as it was.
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
