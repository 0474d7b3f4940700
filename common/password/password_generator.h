#pragma once

// Random passwords: lower-case letters always, digits, upper-case letters and symbols on
// request; no look-alike letters, no character equal to its predecessor, and from four
// characters on every requested class present.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/csprng/random_source.h"
#include "common/password/generation_limit.h"

namespace password_generator {

struct RandomPasswordConfig {
  std::uint32_t length = 0;
  bool numbers = false;
  bool uppercase_letters = false;
  bool symbols = false;
  friend bool operator==(const RandomPasswordConfig&, const RandomPasswordConfig&) = default;
};

// The error family of the random-password and passphrase generators. Its one case,
// FailToGenerate, carries the failure text.
struct PasswordGeneratorError {
  std::string text;
  // FailToGenerate("<text>")
  std::string message() const;
  friend bool operator==(const PasswordGeneratorError&, const PasswordGeneratorError&) = default;
};

inline constexpr std::string_view kLowercase = "abcdefghjkmnpqrstuvwxyz";  // no i, l, o
inline constexpr std::string_view kUppercase = "ABCDEFGHJKMNPQRSTUVWXYZ";  // no I, L, O
inline constexpr std::string_view kNumbers = "0123456789";
inline constexpr std::string_view kSymbols = "!@#$%^&*";

// One character of `set`, uniform among the positions other than the first occurrence of
// `previous` when it is in the set; fails with the reason text when no character is left.
std::expected<char, std::string> pick_char(csprng::RandomSource& random, std::string_view set,
                                           std::optional<char> previous);

// A password of exactly `config.length` characters (empty for 0). Refuses a length above
// kMaxGenerationCount with FailToGenerate("Length exceeds 10000").
std::expected<std::string, PasswordGeneratorError> generate(csprng::RandomSource& random,
                                                            const RandomPasswordConfig& config);

}  // namespace password_generator
