/*
 * Turns readable hex into the byte vectors that tests decode, turns encoded output back into the
 * same form for comparison, and builds longer inputs by repeating or joining vectors.
 */
#pragma once

// Test helpers: byte fixtures written as spaced hex ("0A 03 0A 01 61") and back.

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoding/hex.h"

namespace protos::testing {

inline std::vector<std::uint8_t> bytes(std::string_view spaced_hex) {
  std::string digits;
  for (char c : spaced_hex) {
    if (c != ' ') digits += c;
  }
  auto decoded = encoding::hex_decode(digits);
  if (!decoded) throw std::invalid_argument("bad hex fixture: " + std::string(spaced_hex));
  return *decoded;
}

// Upper-case spaced hex, the form the fixtures are written in.
inline std::string hex(const std::vector<std::uint8_t>& data) {
  std::string out;
  for (char c : encoding::hex_encode(data)) {
    // A space is due whenever two digits follow the last one: at sizes 2, 5, 8 and so on, each 2
    // modulo 3. For 0A 03 it goes in at size 2, giving "0A 03" with none at the end.
    if (!out.empty() && out.size() % 3 == 2) out += ' ';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// A count of zero or less gives an empty vector.
inline std::vector<std::uint8_t> repeated(std::string_view spaced_hex, int times) {
  std::vector<std::uint8_t> out;
  const auto one = bytes(spaced_hex);
  for (int i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace protos::testing
