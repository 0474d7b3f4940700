#pragma once

// The one capped inflater of the core library, for raw DEFLATE (RFC 1951) and gzip (RFC 1952).
//
// Inflation reads through a limit of `cap + 1` bytes and never holds more: the output buffer
// starts at a size hint, grows by doubling (at least 64 KiB at a time), and every size is
// clamped to `cap + 1`. Output that reaches `cap + 1` bytes stops the inflation with `too_big`;
// nothing after that point is looked at, not even a broken trailer. The bytes are inflated into
// the buffer that is returned (no copy at the end); a grown region may be zero-filled first.
//
// gzip framing only (a zlib or raw stream fails the header check). Every member is inflated and
// appended, the cap counting across all of them, as `gzip -d` does; zero bytes after the last
// member are ignored, and any other byte there must start a further member. A raw stream must
// end at the end of the input.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/base/secret_bytes.h"

namespace compression {

enum class Framing : std::uint8_t { raw_deflate, gzip };

struct InflateError {
  enum Kind : std::uint8_t {
    corrupt,  // the stream is broken or truncated, or memory ran out; `text` says which
    too_big,  // more than `cap` bytes would come out
  };
  Kind kind;
  // zlib's message, or ours where zlib has none ("unexpected end of data" for a truncated
  // stream, "out of memory", "trailing data after the deflate stream"); empty for too_big.
  std::string text;
  friend bool operator==(const InflateError&, const InflateError&) = default;
};

// Plain output (nothing wiped). For gzip the first size is the input's last four bytes read as
// ISIZE: exact for a one-member stream, a hint otherwise.
std::expected<std::vector<std::uint8_t>, InflateError> inflate_capped(std::span<const std::uint8_t> input,
                                                                      Framing framing, std::size_t cap);

// Output for secrets: first sized as four times the input, then doubled; every buffer replaced
// on the way is wiped (by SecretBytes' allocator), and so is the result when it is dropped.
std::expected<base::SecretBytes, InflateError> inflate_capped_secret(std::span<const std::uint8_t> input,
                                                                     Framing framing, std::size_t cap);

}  // namespace compression
