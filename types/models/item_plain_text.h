#pragma once

// The kind-specific content of an item as a plain text of labelled lines, one for each field
// that holds something; title, note and custom fields are not part of it. Empty exactly when
// the content holds nothing (which is what duplicate detection asks of it).

#include <string>

#include "types/models/item.h"

namespace models::item {

std::string item_plain_text(const ItemContent& content);

}  // namespace models::item
