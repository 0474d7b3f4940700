#pragma once

// The offered card-brand detector. It compiles its pattern table once, in the constructor; one
// object may serve several threads. Share it through a std::shared_ptr; the table goes with the
// last owner.

#include <expected>
#include <string_view>

#include "common/base/error.h"
#include "common/creditcard/credit_card_detector.h"

namespace mobile {

using creditcard::CreditCardType;

class CreditCardDetector {
 public:
  // The card network of `number` (only its ASCII digits count), or unknown.
  std::expected<CreditCardType, base::InternalError> detect(std::string_view number) const;

 private:
  creditcard::CreditCardDetector detector_;
};

}  // namespace mobile
