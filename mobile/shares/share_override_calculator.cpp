/*
 * Checks the shares in order and returns the internal error for the first unreadable one, so the
 * selection in common code runs only on a list that passed whole.
 */
#include "mobile/shares/share_override_calculator.h"

#include "common/url/unicode.h"

namespace mobile {

std::expected<std::vector<std::string>, base::InternalError> ShareOverrideCalculator::get_visible_shares(
    std::span<const shares::Share> list, bool filter_hidden) const {
  return base::guard([&]() -> std::expected<std::vector<std::string>, base::InternalError> {
    for (const shares::Share& share : list) {
      for (const std::string* text : {&share.shareId, &share.vaultId, &share.targetId, &share.roleId}) {
        if (!url::is_valid_utf8(*text)) return std::unexpected(base::argument_error("shares", "not valid UTF-8"));
      }
      // Tests the raw number against the two listed cases: a value cast from 2 ends the call here,
      // whatever `filter_hidden` says.
      auto type = base::enum_from_int("shares", "TargetType", std::to_underlying(share.targetType),
                                      {shares::TargetType::vault, shares::TargetType::item});
      if (!type) return std::unexpected(std::move(type.error()));
    }
    return shares::get_visible_shares(list, filter_hidden);
  });
}

}  // namespace mobile
