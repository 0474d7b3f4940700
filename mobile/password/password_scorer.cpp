/*
 * Scores a text with the core scorer behind base::guard, and takes the class alone from that same
 * full result, so the two methods agree on every text.
 */
#include "mobile/password/password_scorer.h"

namespace mobile {

std::expected<PasswordScoreResult, base::InternalError> PasswordScorer::score_password(
    std::string_view password) const {
  return base::guard(
      [&]() -> std::expected<PasswordScoreResult, base::InternalError> { return password_scorer::score(password); });
}

std::expected<PasswordScore, base::InternalError> PasswordScorer::check_score(std::string_view password) const {
  auto result = score_password(password);
  // The error passes on unchanged.
  if (!result) return std::unexpected(std::move(result.error()));
  return result->password_score;
}

}  // namespace mobile
