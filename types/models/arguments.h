#pragma once

// What the offered objects refuse in the records a caller hands them: a text that is not UTF-8
// (no reader of the stored form would accept it back) or an enumeration value outside its
// cases. Each returns the internal error naming the argument, or nothing when it can be read.

#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/base/error.h"
#include "types/models/item.h"
#include "types/models/vault.h"

namespace models {

// "argument <name>: not valid UTF-8" or "argument <name>: Invalid <Enum> enum value: <n>".
std::optional<base::InternalError> unreadable_item(std::string_view argument, const ItemData& item);
std::optional<base::InternalError> unreadable_vault(std::string_view argument, const VaultData& vault);
std::optional<base::InternalError> unreadable_texts(std::string_view argument,
                                                    std::initializer_list<std::string_view> texts);

}  // namespace models
