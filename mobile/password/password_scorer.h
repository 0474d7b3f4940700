#pragma once

// The offered password scorer. Stateless; fails only with the library's internal error.

#include <expected>
#include <string_view>

#include "common/base/error.h"
#include "common/password/password_scorer.h"

namespace mobile {

using password_scorer::PasswordPenalty;
using password_scorer::PasswordScore;
using password_scorer::PasswordScoreResult;

class PasswordScorer {
 public:
  // The score (0 to 100), its class and the penalties of `password` (UTF-8).
  std::expected<PasswordScoreResult, base::InternalError> score_password(std::string_view password) const;

  // The class that score_password gives for the same text.
  std::expected<PasswordScore, base::InternalError> check_score(std::string_view password) const;
};

}  // namespace mobile
