// The scorer on arbitrary bytes: never crashes; the score stays within 0 to 100, its class
// follows the thresholds, and control characters change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/password/password_scorer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using password_scorer::PasswordScore;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = password_scorer::score(text);
  const double s = result.numeric_score;
  if (!(s >= 0 && s <= 100)) __builtin_trap();
  const PasswordScore expected = s <= 60 ? PasswordScore::vulnerable : s < 90 ? PasswordScore::weak : PasswordScore::strong;
  if (result.password_score != expected) __builtin_trap();

  // ASCII only: taking a control out of ill-formed UTF-8 can join bytes into a character.
  std::string without_controls;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return 0;
    if (b >= 0x20 && b != 0x7F) without_controls += c;
  }
  // Removing controls can join the pieces of a common password, so compare only when none is
  // found either way.
  if (!password_scorer::strip_common_password(text) && !password_scorer::strip_common_password(without_controls) &&
      password_scorer::score(without_controls) != result) {
    __builtin_trap();
  }
  return 0;
}
