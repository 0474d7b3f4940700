/*
 * Strips a card number to its ASCII digits and tries them against an ordered table of patterns,
 * compiled once by the constructor. The first pattern that matches settles the matter: the Luhn
 * sum then chooses between its type and unknown, and later patterns aren't tried. Table order is
 * therefore part of the result.
 */
#include "common/creditcard/credit_card_detector.h"

#include <re2/re2.h>

#include <stdexcept>
#include <string>

namespace creditcard {
namespace {

// Order matters where patterns overlap: 6011 and twelve more digits fit both discover and maestro,
// so the broad maestro pattern stands last.
struct PatternText {
  CreditCardType type;
  const char* pattern;
};

// Tried in this order. The 2-series Mastercard ranges are 2221-2720 at 16 digits.
constexpr PatternText kCardPatterns[12] = {
    {CreditCardType::visa, R"(^4[0-9]{12}(?:[0-9]{3})?$)"},
    {CreditCardType::mastercard, R"(^(5[1-5]\d{14}|222[1-9]\d{12}|22[3-9]\d{13}|2[3-6]\d{14}|27[01]\d{13}|2720\d{12})$)"},
    {CreditCardType::americanExpress, R"(^3[47][0-9]{13}$)"},
    {CreditCardType::dinersClub, R"(^(30[0-5]|36|3[89])\d{11,15}$)"},
    {CreditCardType::discover, R"(^6011[0-9]{12}$|^64[4-9][0-9]{13}$|^65[0-9]{14}$)"},
    {CreditCardType::jcb, R"(^(?:2131|1800|35\d{3})\d{11}$)"},
    {CreditCardType::unionPay, R"(^62[0-9]{14,17}$|^81[0-9]{14,17}$)"},
    {CreditCardType::elo,
     R"(^(401178|401179|438935|457631|457632|431274|451416|457393|504175|506699\d{10}|506778\d{10}|509\d{6}|627780|636297\d{10}|636368\d{10}|650031\d{10}|650033\d{10}|650035\d{10}|650051\d{10}|650405\d{10}|650439\d{10}|650485\d{10}|650538\d{10}|650541\d{10}|650598\d{10}|650700\d{10}|650718\d{10}|650720\d{10}|650727\d{10}|650901\d{10}|650978\d{10}|651652\d{10}|651679\d{10}|655000\d{10}|655019\d{10}|655021\d{10}|655058\d{10})$)"},
    {CreditCardType::mir, R"(^220[0-4][0-9]{12,15}$)"},
    {CreditCardType::hiper,
     R"(^637095[0-9]{10}$|^63737423[0-9]{8}$|^63743358[0-9]{8}$|^637568[0-9]{10}$|^637599[0-9]{10}$|^637609[0-9]{10}$|^637612[0-9]{10}$)"},
    {CreditCardType::hipercard, R"(^606282[0-9]{10}$)"},
    {CreditCardType::maestro, R"(^(?:5[06789]|6)[0-9]{11,}$)"},
};

}  // namespace

// Expects digits only, as detect passes them. For "59" the 9 counts as it is and the 5 becomes 10,
// then 1, so the sum is 10 and passes. An empty text sums to 0 and passes too.
bool luhn_valid(std::string_view digits) {
  unsigned sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    unsigned d = static_cast<unsigned>(*it - '0');
    if (doubled) {
      d *= 2;
      // The same as adding the two digits of the product: 7 doubled is 14, and 14 - 9 = 5 = 1 + 4.
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

CreditCardDetector::CreditCardDetector() {
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    auto re = std::make_unique<re2::RE2>(kCardPatterns[i].pattern);
    // The patterns are constants, so a failure here is a programming error, not bad input.
    if (!re->ok()) throw std::logic_error("card pattern does not compile: " + re->error());
    patterns_[i] = {kCardPatterns[i].type, std::move(re)};
  }
}

// Defined here because the header only declares RE2, and unique_ptr needs the complete type to
// delete it.
CreditCardDetector::~CreditCardDetector() = default;

CreditCardType CreditCardDetector::detect(std::string_view number) const {
  std::string digits;
  digits.reserve(number.size());
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  for (const auto& [type, re] : patterns_) {
    // PartialMatch still covers the whole text, since the patterns carry their own ^ and $.
    if (re2::RE2::PartialMatch(digits, *re)) return luhn_valid(digits) ? type : CreditCardType::unknown;
  }
  return CreditCardType::unknown;
}

}  // namespace creditcard
