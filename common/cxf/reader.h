#pragma once

// The typed CXF reader: a payload text into the data model (model.h), strictly. Members the
// model does not define are ignored; a required member that is missing, a known member given
// twice, a value of the wrong JSON type, an integer out of its range (u8 for the TOTP period and
// digits and the version, u64 for times; no fraction or exponent), an identifier or key that is
// not base64url (padding optional) and a TOTP secret that is not Base32 (either case, padding
// optional) fail the whole payload. An optional member whose value is null reads as absent.
//
// Failures name the fault, the member path and the position, never payload content:
//   "missing field `title`", "duplicate field `id`" (after the object's path),
//   "accounts[0].items[2].credentials[0].period: expected an unsigned 8-bit integer, found a
//   number out of range", each followed by " at line L, column C".
// The text is read by the positioned JSON reader (common/json) with depth 128, so a payload
// nesting collections deeper fails with its nesting message and position.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "common/cxf/model.h"
#include "common/cxf/records.h"

namespace cxf {

// The longest payload: node offsets are 32-bit.
inline constexpr std::size_t kMaxPayloadBytes = 4294967295;
inline constexpr std::size_t kMaxPayloadDepth = 128;

struct ReadPayload {
  Header header;
  // For each account, the length in the payload text of each of its items, in order.
  std::vector<std::vector<std::uint32_t>> itemSizes;
};

// The header of `text`; DeserializationError with the reader's description otherwise (a text
// longer than kMaxPayloadBytes: "CXF payload is <n> bytes, maximum is 4294967295").
std::expected<ReadPayload, CxfError> read_payload(std::string_view text);

}  // namespace cxf
