/*
 * Decodes alias options, suffixes and mailboxes from strict JSON, words the refusals of a prefix,
 * and hashes the records. Each public decoder passes decodeStrictJSON one of three private
 * readers, starting at an empty path; the options reader uses the other two for the elements of
 * its arrays.
 */
#include "AutoFillEngine/Screens/alias_records.h"

#include "AutoFillEngine/engine_bundle.h"
#include "Core/hashing.h"

namespace AutoFillEngine {
namespace {

using json = nlohmann::json;
using Core::StrictReader;

// The chain stops at the first step that fails, so `out` may be partly filled when this returns
// false. The object check comes first because the fields are then looked up in `v`.
bool suffix(StrictReader& r, const json& v, const std::string& at, Suffix& out) {
  return r.object(v, at) && r.text(v, at, "suffix", out.suffix) && r.text(v, at, "domain", out.domain) &&
         r.text(v, at, "signedSuffix", out.signedSuffix) && r.flag(v, at, "isCustom", out.isCustom);
}

bool mailbox(StrictReader& r, const json& v, const std::string& at, AliasLinkedMailbox& out) {
  return r.object(v, at) && r.integer(v, at, "id", out.id) && r.text(v, at, "email", out.email);
}

bool options(StrictReader& r, const json& v, const std::string& at, AliasOptions& out) {
  // These adapters bind the reader `r`, leaving the element, its path and the output for array()
  // to supply.
  auto oneSuffix = [&r](const json& e, const std::string& p, Suffix& o) { return suffix(r, e, p, o); };
  auto oneMailbox = [&r](const json& e, const std::string& p, AliasLinkedMailbox& o) { return mailbox(r, e, p, o); };
  return r.object(v, at) && r.array(v, at, "suffixes", out.suffixes, oneSuffix) &&
         r.array(v, at, "mailboxes", out.mailboxes, oneMailbox) && r.flag(v, at, "canCreateAlias", out.canCreateAlias);
}

}  // namespace

std::expected<AliasOptions, Core::DecodingError> decodeAliasOptions(std::string_view text) {
  return Core::decodeStrictJSON<AliasOptions>(
      text, [](StrictReader& r, const json& v, AliasOptions& out) { return options(r, v, "", out); });
}

std::expected<Suffix, Core::DecodingError> decodeSuffix(std::string_view text) {
  return Core::decodeStrictJSON<Suffix>(text,
                                        [](StrictReader& r, const json& v, Suffix& out) { return suffix(r, v, "", out); });
}

std::expected<AliasLinkedMailbox, Core::DecodingError> decodeAliasLinkedMailbox(std::string_view text) {
  return Core::decodeStrictJSON<AliasLinkedMailbox>(
      text, [](StrictReader& r, const json& v, AliasLinkedMailbox& out) { return mailbox(r, v, "", out); });
}

std::string message(AliasPrefixError error) {
  using C = AliasPrefixError::Case;
  // Without a default label, compilers can warn when a new case has no text. The return after the
  // switch covers a value that matches no case.
  switch (error.value) {
    case C::emptyPrefix: return engineLocalizedString("Prefix can not be empty");
    case C::disallowedCharacters:
      return engineLocalizedString(
          "Prefix must contain only lowercase alphanumeric (a-z, 0-9), dot (.), hyphen (-) & underscore (_)");
    case C::twoConsecutiveDots: return engineLocalizedString("Prefix can not contain 2 consecutive dots (..)");
    // The consecutive-dots text is this case's own, as the product words it; the prefix is still refused.
    case C::dotAtTheEnd: return engineLocalizedString("Alias can not contain 2 consecutive dots (..)");
    case C::dotAtTheStart: return engineLocalizedString("Alias can not start with a dot (.)");
    case C::prefixToLong: return engineLocalizedString("The alias prefix is too long");
    case C::unknown: return engineLocalizedString("Invalid prefix");
  }
  return engineLocalizedString("Invalid prefix");
}

}  // namespace AutoFillEngine

// Equal suffixes must hash equally, so a field may count here only if equality compares it too.
// The sheet's suffix picker builds its tags from this hash.
std::size_t std::hash<AutoFillEngine::Suffix>::operator()(const AutoFillEngine::Suffix& s) const noexcept {
  return Core::hashAll(s.suffix, s.domain, s.signedSuffix, s.isCustom);
}

// Takes in the address as well as the id, so the same rule about equality holds for both fields.
std::size_t std::hash<AutoFillEngine::AliasLinkedMailbox>::operator()(
    const AutoFillEngine::AliasLinkedMailbox& m) const noexcept {
  return Core::hashAll(m.id, m.email);
}
