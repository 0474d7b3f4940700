/*
 * Runs the shared detector's lookup inside base::guard and hands back its result as an expected
 * value.
 */
#include "mobile/creditcard/credit_card_detector.h"

namespace mobile {

std::expected<CreditCardType, base::InternalError> CreditCardDetector::detect(std::string_view number) const {
  return base::guard(
      [&]() -> std::expected<CreditCardType, base::InternalError> { return detector_.detect(number); });
}

}  // namespace mobile
