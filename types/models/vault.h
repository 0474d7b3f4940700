#pragma once

// The core library's vault record, as the vault message is built from it.

#include <cstdint>
#include <string>

namespace models {

// Positions 0 to 31; each position is the number of the schema value of the same name.
enum class VaultIcon : std::uint8_t {
  unspecified,
  custom,
  icon1,
  icon2,
  icon3,
  icon4,
  icon5,
  icon6,
  icon7,
  icon8,
  icon9,
  icon10,
  icon11,
  icon12,
  icon13,
  icon14,
  icon15,
  icon16,
  icon17,
  icon18,
  icon19,
  icon20,
  icon21,
  icon22,
  icon23,
  icon24,
  icon25,
  icon26,
  icon27,
  icon28,
  icon29,
  icon30,
};

// Positions 0 to 11; each position is the number of the schema value of the same name.
enum class VaultColor : std::uint8_t {
  unspecified,
  custom,
  color1,
  color2,
  color3,
  color4,
  color5,
  color6,
  color7,
  color8,
  color9,
  color10,
};

struct VaultDisplayPreferences {
  VaultIcon icon = VaultIcon::unspecified;
  VaultColor color = VaultColor::unspecified;
  friend bool operator==(const VaultDisplayPreferences&, const VaultDisplayPreferences&) = default;
};

struct VaultData {
  std::string name;
  std::string description;
  VaultDisplayPreferences displayPreferences;
  friend bool operator==(const VaultData&, const VaultData&) = default;
};

}  // namespace models
