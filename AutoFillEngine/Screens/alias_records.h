#pragma once

// The alias generator's values: the suffixes and mailboxes offered, the options that hold them,
// the user's confirmed choice, and the text shown for each refused prefix. Plain values; the
// offered ones read strictly from JSON (Core/strict_json.h: every key required, a wrong type
// fails the whole text, extra keys ignored, integers as whole-valued numbers, at most 16 MiB).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "AutoFillEngine/errors.h"
#include "Core/strict_json.h"

namespace AutoFillEngine {

// One ending an alias address can take: `suffix` is "@" and `domain`.
struct Suffix {
  std::string suffix;
  std::string domain;
  std::string signedSuffix;  // carried to AliasCreationInfo; shown and checked by nothing
  bool isCustom = false;     // a suffix on a custom domain; carried, read by nothing
  friend bool operator==(const Suffix&, const Suffix&) = default;
};

// One mailbox an alias can forward to; the same id with another address is another mailbox.
struct AliasLinkedMailbox {
  std::int64_t id = 0;
  std::string email;
  friend bool operator==(const AliasLinkedMailbox&, const AliasLinkedMailbox&) = default;
};

// What the user may choose from, in the order shown. No equality.
struct AliasOptions {
  std::vector<Suffix> suffixes;
  std::vector<AliasLinkedMailbox> mailboxes;
  bool canCreateAlias = false;  // carried; read by nothing
};

// The user's confirmed choice: the prefix as typed, the suffix and the mailboxes in the order
// they were selected (never empty). No equality.
struct AliasCreationInfo {
  std::string prefix;
  Suffix suffix;
  std::vector<AliasLinkedMailbox> mailboxes;
};

// The JSON forms: objects whose keys are the field names.
std::expected<AliasOptions, Core::DecodingError> decodeAliasOptions(std::string_view json);
std::expected<Suffix, Core::DecodingError> decodeSuffix(std::string_view json);
std::expected<AliasLinkedMailbox, Core::DecodingError> decodeAliasLinkedMailbox(std::string_view json);

// The text shown for a refused prefix, looked up in the engine's bundle.
std::string message(AliasPrefixError error);

}  // namespace AutoFillEngine

// The four fields combined in order: the suffix picker's identity of an entry.
template <>
struct std::hash<AutoFillEngine::Suffix> {
  std::size_t operator()(const AutoFillEngine::Suffix& suffix) const noexcept;
};
template <>
struct std::hash<AutoFillEngine::AliasLinkedMailbox> {
  std::size_t operator()(const AutoFillEngine::AliasLinkedMailbox& mailbox) const noexcept;
};
