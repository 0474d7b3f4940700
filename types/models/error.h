#pragma once

// Errors of the core library's conversions between records and stored messages.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "types/protos/message.h"
#include "types/protos/wire_check.h"

namespace models {

// An error value of the core library: its own text, and the failures that caused it, innermost
// last. Only the own text reaches a caller; the causes are for diagnostics.
class Error {
 public:
  explicit Error(std::string text, std::vector<std::string> causes = {})
      : text_(std::move(text)), causes_(std::move(causes)) {}

  // The own text alone.
  const std::string& text() const { return text_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // The own text; with causes, a blank line, "Caused by:" and each cause on its own line indented
  // four spaces, numbered from 0 when there are several.
  std::string diagnostic() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
  std::vector<std::string> causes_;
};

// `context` as the error's own text, with the decode or encode failure as its cause.
Error proto_error(const protos::DecodeError& failure, std::string_view context);
Error proto_error(const protos::EncodeError& failure, std::string_view context);

// The error of the serialization object towards its callers.
struct ProtoSerializationError {
  struct SerializationError {
    std::string message;
    friend bool operator==(const SerializationError&, const SerializationError&) = default;
  };
  std::variant<SerializationError> error;

  // A core error crossing the interface: its own text only, never its causes.
  static ProtoSerializationError from(const Error& error) { return {SerializationError{error.text()}}; }

  std::string message() const { return std::get<SerializationError>(error).message; }
  friend bool operator==(const ProtoSerializationError&, const ProtoSerializationError&) = default;
};

}  // namespace models
