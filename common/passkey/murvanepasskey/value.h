#pragma once

// MurvaneValue: the stored mirror of one CBOR data item (a COSE key parameter's value).

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/cose/box.h"

namespace passkey::murvanepasskey {

// An integer as the little-endian two's-complement bytes of a signed 128-bit number. Kept
// exactly as read, of any length; this system always writes 16 bytes (see integer_bytes).
struct MurvaneInteger {
  std::vector<std::uint8_t> inner;
  friend bool operator==(const MurvaneInteger&, const MurvaneInteger&) = default;
};

struct MurvaneValue;

struct MurvaneNull {
  friend bool operator==(const MurvaneNull&, const MurvaneNull&) = default;
};

struct MurvaneTag {
  std::uint64_t number = 0;
  cose::Box<MurvaneValue> value;
  friend bool operator==(const MurvaneTag&, const MurvaneTag&) = default;
};

using MurvaneArray = std::vector<MurvaneValue>;
// Entries in order; duplicate keys stay.
using MurvaneMap = std::vector<std::pair<MurvaneValue, MurvaneValue>>;

// Alternatives in member order: "int", "bytes", "float", "txt", "bool", "null", "tag", "array",
// "map". Byte strings are wiped containers: the private key is one.
struct MurvaneValue : std::variant<MurvaneInteger, base::SecretBytes, double, std::string, bool, MurvaneNull,
                                   MurvaneTag, MurvaneArray, MurvaneMap> {
  using variant::variant;
  friend bool operator==(const MurvaneValue&, const MurvaneValue&) = default;
};

}  // namespace passkey::murvanepasskey
