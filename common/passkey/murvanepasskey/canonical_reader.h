#pragma once

// A quick reader for the form serialize_stored_passkey writes, which is what almost every
// stored passkey is: map records with their keys in the writer's order, unions as {"t", "c"}
// maps, byte strings as arrays of positive fixints and uint 8 values (0xcc only before a byte
// from 0x80 on), the payload filling its array exactly. It reads that form and nothing else; at
// the first byte that differs it gives nothing, and the general readers (record_codec.h) read
// the input instead. On every input it accepts it gives what the general readers give (the
// stored-passkey fuzzer checks this).

#include <cstdint>
#include <optional>
#include <span>

#include "common/passkey/murvanepasskey/records.h"

namespace passkey::murvanepasskey {

// The passkey in stored bytes whose envelope (format version 1) and payload record are both in
// the writer's form, read in one pass over the envelope, before the algorithm repair. Bytes
// after the envelope are not examined.
std::optional<MurvanePassKey> read_canonical_stored_passkey(std::span<const std::uint8_t> stored);

}  // namespace passkey::murvanepasskey
