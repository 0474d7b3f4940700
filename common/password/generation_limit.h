#pragma once

#include <cstdint>

namespace password_generator {

// The largest password length or word count a generator accepts. Lengths and counts arrive as
// unsigned 32-bit values; without a cap a single call could ask for gigabytes.
inline constexpr std::uint32_t kMaxGenerationCount = 10000;

}  // namespace password_generator
