/*
 * Converts between the vault record and its protobuf message, moving the texts instead of copying
 * them. Going to the message, enum cases become their numbers; coming back, the numbers are
 * range-checked first.
 */
#include "types/protos/vault/vault_v1/vault_v1.h"

#include <utility>

#include "types/protos/descriptors.h"

namespace vault_v1 {

const google::protobuf::FileDescriptor* file_descriptor() { return Vault::descriptor()->file(); }

const std::vector<std::uint8_t>& stored_descriptor() {
  static const std::vector<std::uint8_t> bytes = protos::stored_descriptor(file_descriptor());
  return bytes;
}

Vault vault_from_data(models::VaultData data) {
  Vault vault;
  vault.set_name(std::move(data.name));
  vault.set_description(std::move(data.description));
  // Creates the sub-message even if both numbers are 0, so an empty record still encodes as 1A 00.
  VaultDisplayPreferences* display = vault.mutable_display();
  display->set_icon(static_cast<VaultIcon>(std::to_underlying(data.displayPreferences.icon)));
  display->set_color(static_cast<VaultColor>(std::to_underlying(data.displayPreferences.color)));
  return vault;
}

models::VaultData vault_to_data(Vault& vault) {
  // `last` supplies both the enum type and the upper bound, so the cases must run without gaps
  // from 0. Icon 99 or -1 becomes unspecified.
  const auto listed_or_unspecified = [](int number, auto last) {
    using Enum = decltype(last);
    return number >= 0 && number <= std::to_underlying(last) ? static_cast<Enum>(number) : Enum::unspecified;
  };
  models::VaultData data;
  data.name = std::move(*vault.mutable_name());
  data.description = std::move(*vault.mutable_description());
  data.displayPreferences.icon = listed_or_unspecified(vault.display().icon(), models::VaultIcon::icon30);
  data.displayPreferences.color = listed_or_unspecified(vault.display().color(), models::VaultColor::color10);
  return data;
}

}  // namespace vault_v1
