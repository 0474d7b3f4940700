#pragma once

// Hashes of records made from their fields' hashes, combined in field order.

#include <cstddef>
#include <functional>
#include <vector>

namespace Core {

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The values' std::hash, combined in order from 0.
template <class... Ts>
std::size_t hashAll(const Ts&... values) {
  std::size_t seed = 0;
  ((seed = hashCombine(seed, std::hash<Ts>()(values))), ...);
  return seed;
}

// The elements' std::hash, combined in order from the length.
template <class T>
std::size_t hashVector(const std::vector<T>& v) {
  std::size_t seed = v.size();
  for (const auto& e : v) seed = hashCombine(seed, std::hash<T>()(e));
  return seed;
}

}  // namespace Core
