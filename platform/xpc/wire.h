#pragma once

// The frames of the transport (see docs/relay-wire-format.md for the reference a host
// application is written against).
//
// Every frame is a 4-byte big-endian payload length (at most kMaxFrameSize) followed by the
// payload, whose first byte is the frame type:
//   0x01 hello   version (u8, 1). The service's first frame on every accepted connection.
//   0x02 call    call id (u32 BE; 0 for a message without reply), selector (u16 BE length +
//                ASCII), argument count (u8), arguments.
//   0x03 reply   call id (u32 BE) of the call answered, argument count (u8), arguments.
// An argument is a tag byte and its value: 0x00 absent text; 0x01 text (u32 BE length +
// UTF-8); 0x02 flag (one byte, 0 or 1).
// A payload must be consumed exactly; anything else is malformed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace xpc {

inline constexpr std::size_t kMaxFrameSize = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxSelectorSize = 1024;
inline constexpr std::size_t kMaxArguments = 32;
inline constexpr std::uint8_t kWireVersion = 1;

// What a method's argument or reply value may be.
enum class ArgKind : std::uint8_t { Text, OptionalText, Flag };

// A text (absent only where the kind is OptionalText) or a flag.
using Value = std::variant<std::optional<std::string>, bool>;

struct Hello {
  std::uint8_t version = kWireVersion;
  friend bool operator==(const Hello&, const Hello&) = default;
};
struct Call {
  std::uint32_t id = 0;
  std::string selector;
  std::vector<Value> arguments;
  friend bool operator==(const Call&, const Call&) = default;
};
struct Reply {
  std::uint32_t id = 0;
  std::vector<Value> arguments;
  friend bool operator==(const Reply&, const Reply&) = default;
};
using Frame = std::variant<Hello, Call, Reply>;

// Why a byte stream was refused. The text names the fault for logs; it never quotes data.
struct WireError {
  std::string reason;
};

// The whole frame, length header included.
std::vector<std::uint8_t> encode_frame(const Frame& frame);

// Decodes one payload (without the length header).
std::expected<Frame, WireError> decode_payload(std::span<const std::uint8_t> payload);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);

// Whether `values` have the `kinds`, one by one.
bool matches_kinds(const std::vector<Value>& values, std::span<const ArgKind> kinds);

// Splits a byte stream into payloads. Feed it what arrives; take complete payloads with next().
class FrameReader {
 public:
  void append(std::span<const std::uint8_t> bytes);
  // The next complete payload, nothing when more bytes are needed, or an error for a length
  // past kMaxFrameSize (or zero). The payload stays valid until the next call of either.
  std::expected<std::optional<std::span<const std::uint8_t>>, WireError> next();
  std::size_t buffered() const { return buffer_.size() - consumed_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t consumed_ = 0;
};

}  // namespace xpc
