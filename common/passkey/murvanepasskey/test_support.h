#pragma once

// Helpers for the stored-format tests: bytes from spaced hex, and running a reader over them
// (for GoogleTest tests only).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoding/hex.h"
#include "common/msgpack/decoder.h"
#include "common/msgpack/encoder.h"

namespace passkey::murvanepasskey::testing {

// "82 a1 74" -> {0x82, 0xa1, 0x74}; spaces are ignored.
inline std::vector<std::uint8_t> bytes(std::string_view spaced_hex) {
  std::string hex;
  for (char c : spaced_hex) {
    if (c != ' ' && c != '\n') hex += c;
  }
  auto decoded = encoding::hex_decode(hex);
  if (!decoded) throw std::invalid_argument("bad hex in test: " + std::string(spaced_hex));
  return *decoded;
}

inline std::string hex(std::span<const std::uint8_t> data) { return encoding::hex_encode(data); }

// The text form of a MessagePack fixstr, as hex: fixstr("t") == "a174".
inline std::string fixstr(std::string_view text) {
  std::string out = encoding::hex_encode(std::vector<std::uint8_t>{static_cast<std::uint8_t>(0xa0 | text.size())});
  return out + encoding::hex_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Runs `read(Decoder&)` (returning an expected) over the bytes: "ok" or the error's diagnostic.
template <class Read>
std::string read_outcome(const std::vector<std::uint8_t>& input, Read&& read) {
  msgpack::Decoder decoder(input);
  auto result = read(decoder);
  return result ? std::string("ok") : result.error().diagnostic();
}

// One reader case: the bytes as spaced hex and either the value read or the diagnostic.
template <class Value>
struct ReadCase {
  const char* name;
  std::string hex;
  std::optional<Value> value;  // expected value, or
  std::string error;           // expected diagnostic
};

// Runs `read(Decoder&)` over each case's bytes and checks the value or the diagnostic.
template <class Value, class Read>
void run_read_cases(std::span<const ReadCase<Value>> cases, Read read) {
  for (const auto& c : cases) {
    const auto input = bytes(c.hex);
    msgpack::Decoder d(input);
    auto got = read(d);
    if (c.value) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().diagnostic();
      EXPECT_EQ(*got, *c.value) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().diagnostic(), c.error) << c.name;
    }
  }
}

// Writes with `write(Encoder&)` and returns the hex of what was written.
template <class Write>
std::string written_hex(Write&& write) {
  msgpack::Encoder out;
  write(out);
  return encoding::hex_encode(out.output());
}

// Syntax("...") with the text quoted as diagnostics quote it (no quotes or backslashes inside).
inline std::string syntax(std::string_view text) {
  std::string out = "Syntax(\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\")";
}

}  // namespace passkey::murvanepasskey::testing
