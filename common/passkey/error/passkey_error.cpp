/*
 * Maps each error kind to its fixed name as a string literal.
 */
#include "common/passkey/error/passkey_error.h"

namespace passkey {

const char* kind_name(PasskeyError::Kind kind) {
  switch (kind) {
    case PasskeyError::Kind::InvalidUri:
      return "InvalidUri";
    case PasskeyError::Kind::RuntimeError:
      return "RuntimeError";
    case PasskeyError::Kind::GenerationError:
      return "GenerationError";
    case PasskeyError::Kind::ResolveChallengeError:
      return "ResolveChallengeError";
    case PasskeyError::Kind::SerializationError:
      return "SerializationError";
  }
  // Reached only when kind holds a value outside the enumerators; without it the function would
  // end with no return value.
  return "SerializationError";
}

}  // namespace passkey
