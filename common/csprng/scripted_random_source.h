#pragma once

// Test double: hands out scripted draws in order and records every bound asked for, so a
// test can pin both the values a generator receives and the order of its draws.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/csprng/random_source.h"

namespace csprng {

class ScriptedRandomSource final : public RandomSource {
 public:
  explicit ScriptedRandomSource(std::vector<std::uint32_t> script) : script_(std::move(script)) {}

  // Throws std::logic_error when the script runs out or a scripted value is not below the
  // bound, so a generator that draws more, fewer or other values than expected is caught.
  std::uint32_t below(std::uint32_t bound) override {
    bounds_.push_back(bound);
    if (next_ >= script_.size()) {
      throw std::logic_error("script exhausted at draw " + std::to_string(next_) + " (bound " +
                             std::to_string(bound) + ")");
    }
    const std::uint32_t value = script_[next_++];
    if (value >= bound) {
      throw std::logic_error("scripted value " + std::to_string(value) + " not below bound " +
                             std::to_string(bound));
    }
    return value;
  }

  const std::vector<std::uint32_t>& bounds() const { return bounds_; }
  bool exhausted() const { return next_ == script_.size(); }

 private:
  std::vector<std::uint32_t> script_;
  std::size_t next_ = 0;
  std::vector<std::uint32_t> bounds_;
};

}  // namespace csprng
