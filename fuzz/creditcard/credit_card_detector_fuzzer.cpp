// The card detector on arbitrary bytes: never crashes, and only the ASCII digits matter, so
// the digits alone give the same answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/creditcard/credit_card_detector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const creditcard::CreditCardDetector detector;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (detector.detect(text) != detector.detect(digits)) __builtin_trap();
  return 0;
}
