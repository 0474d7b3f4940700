#pragma once

// The passkey manager's error family. Every case carries one message text; the message of an
// error is that text. The stored-passkey reader and writer produce only SerializationError.

#include <string>
#include <utility>

namespace passkey {

struct PasskeyError {
  // Declaration order is part of the API (it is the order other platforms see).
  enum class Kind {
    InvalidUri,
    RuntimeError,
    GenerationError,
    ResolveChallengeError,
    SerializationError,
  };

  Kind kind;
  std::string text;

  static PasskeyError invalid_uri(std::string text) { return {Kind::InvalidUri, std::move(text)}; }
  static PasskeyError runtime_error(std::string text) { return {Kind::RuntimeError, std::move(text)}; }
  static PasskeyError generation_error(std::string text) { return {Kind::GenerationError, std::move(text)}; }
  static PasskeyError resolve_challenge_error(std::string text) {
    return {Kind::ResolveChallengeError, std::move(text)};
  }
  static PasskeyError serialization_error(std::string text) {
    return {Kind::SerializationError, std::move(text)};
  }

  // The message shown to callers: the case's text.
  const std::string& message() const { return text; }

  friend bool operator==(const PasskeyError&, const PasskeyError&) = default;
};

// "InvalidUri", "RuntimeError", ...: the case's name.
const char* kind_name(PasskeyError::Kind kind);

}  // namespace passkey
