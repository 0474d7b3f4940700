#pragma once

// What the list decoders of the serialization object return: the records that decoded, in input
// order, and one error per input that did not.

#include <cstdint>
#include <string>
#include <vector>

#include "types/models/attachment.h"
#include "types/models/folder.h"
#include "types/models/item.h"
#include "types/models/vault.h"

namespace models {

struct ParseError {
  std::uint32_t index = 0;  // 0-based position of the failed input
  std::string error{};      // the failure's diagnostic text
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

template <class Record>
struct ParseResult {
  std::vector<Record> successes{};
  std::vector<ParseError> errors{};
  friend bool operator==(const ParseResult&, const ParseResult&) = default;
};

using ItemDataParseResult = ParseResult<ItemData>;
using VaultDataParseResult = ParseResult<VaultData>;
using FolderDataParseResult = ParseResult<FolderData>;
using ItemAttachmentContentParseResult = ParseResult<ItemAttachmentContent>;

}  // namespace models
