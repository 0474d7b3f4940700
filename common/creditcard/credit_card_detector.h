#pragma once

// Tells the card network of a card number from its digits, by an ordered table of anchored
// patterns and the Luhn check.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace re2 {
class RE2;
}

namespace creditcard {

// Wire order.
enum class CreditCardType : std::int32_t {
  visa = 0,
  mastercard,
  americanExpress,
  dinersClub,
  discover,
  jcb,
  unionPay,
  maestro,
  elo,
  mir,
  hiper,
  hipercard,
  unknown,
};

// Whether the digits (ASCII "0" to "9" only) pass the Luhn check: from the right, every
// second digit doubled (less 9 above 9), the sum a multiple of 10.
bool luhn_valid(std::string_view digits);

class CreditCardDetector {
 public:
  // Compiles the twelve patterns once.
  CreditCardDetector();
  ~CreditCardDetector();
  CreditCardDetector(const CreditCardDetector&) = delete;
  CreditCardDetector& operator=(const CreditCardDetector&) = delete;

  // Keeps only the ASCII digits of `number`; the first pattern in table order that matches
  // them whole decides: its type when they pass the Luhn check, else unknown. No pattern
  // matching gives unknown. Safe to call from several threads at once.
  CreditCardType detect(std::string_view number) const;

 private:
  std::array<std::pair<CreditCardType, std::unique_ptr<re2::RE2>>, 12> patterns_;
};

}  // namespace creditcard
