#pragma once

// Failure kinds of the MessagePack decoder and encoder of the stored passkey, with their
// diagnostic texts: the kind's name, followed for a kind that carries something by that value
// in parentheses, a carried text quoted (Syntax("missing field `cid`")).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace msgpack {

// What went wrong with the underlying input or output.
enum class IoError {
  UnexpectedEof,  // the input ended early
  OutOfMemory,    // the output buffer could not grow
};

namespace decode_error {
struct InvalidMarkerRead {
  IoError error = IoError::UnexpectedEof;
  friend bool operator==(const InvalidMarkerRead&, const InvalidMarkerRead&) = default;
};
struct InvalidDataRead {
  IoError error = IoError::UnexpectedEof;
  friend bool operator==(const InvalidDataRead&, const InvalidDataRead&) = default;
};
struct TypeMismatch {
  std::uint8_t marker = 0;  // the marker byte met
  friend bool operator==(const TypeMismatch&, const TypeMismatch&) = default;
};
struct OutOfRange {
  friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
};
struct LengthMismatch {
  std::uint32_t length = 0;
  friend bool operator==(const LengthMismatch&, const LengthMismatch&) = default;
};
struct Uncategorized {
  std::string text;
  friend bool operator==(const Uncategorized&, const Uncategorized&) = default;
};
struct Syntax {
  std::string text;
  friend bool operator==(const Syntax&, const Syntax&) = default;
};
struct Utf8Error {
  std::size_t valid_up_to = 0;                // leading bytes that are valid UTF-8
  std::optional<std::size_t> error_len;       // none: the text ends inside a sequence
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};
struct DepthLimitExceeded {
  friend bool operator==(const DepthLimitExceeded&, const DepthLimitExceeded&) = default;
};
}  // namespace decode_error

struct DecodeError {
  std::variant<decode_error::InvalidMarkerRead, decode_error::InvalidDataRead, decode_error::TypeMismatch,
               decode_error::OutOfRange, decode_error::LengthMismatch, decode_error::Uncategorized,
               decode_error::Syntax, decode_error::Utf8Error, decode_error::DepthLimitExceeded>
      kind;

  std::string diagnostic() const;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

namespace encode_error {
struct InvalidValueWrite {
  IoError error = IoError::OutOfMemory;
  friend bool operator==(const InvalidValueWrite&, const InvalidValueWrite&) = default;
};
struct UnknownLength {
  friend bool operator==(const UnknownLength&, const UnknownLength&) = default;
};
struct InvalidDataModel {
  std::string text;
  friend bool operator==(const InvalidDataModel&, const InvalidDataModel&) = default;
};
struct DepthLimitExceeded {
  friend bool operator==(const DepthLimitExceeded&, const DepthLimitExceeded&) = default;
};
struct Syntax {
  std::string text;
  friend bool operator==(const Syntax&, const Syntax&) = default;
};
}  // namespace encode_error

struct EncodeError {
  std::variant<encode_error::InvalidValueWrite, encode_error::UnknownLength, encode_error::InvalidDataModel,
               encode_error::DepthLimitExceeded, encode_error::Syntax>
      kind;

  std::string diagnostic() const;
  friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

// The MessagePack format name of a marker byte: FixPos(5), FixNeg(-1), Null, U8, FixStr(3),
// Bin8, FixArray(2), Map16, FixExt1, Reserved, ...
std::string marker_name(std::uint8_t marker);

}  // namespace msgpack
