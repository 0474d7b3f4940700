#pragma once

// The one error text that screens and alerts show. An error type that has a text for people
// derives from `LocalizedError` beside its exception base:
//
//   struct HostLockedError : std::runtime_error, foundation::LocalizedError {
//     HostLockedError() : std::runtime_error("hostLocked") {}
//     std::optional<std::string> errorDescription() const override { return "The host is locked"; }
//   };

#include <exception>
#include <optional>
#include <string>

namespace foundation {

class LocalizedError {
 public:
  virtual ~LocalizedError() = default;
  // The text for people, or none to fall back to the exception's what().
  virtual std::optional<std::string> errorDescription() const = 0;
};

// A LocalizedError's description when it has one, else `what()`.
std::string localizedDescription(const std::exception& error);

// The same for a caught exception; one that is not a std::exception gives
// "The operation couldn’t be completed.", and a null pointer the empty text.
std::string localizedDescription(const std::exception_ptr& error);

}  // namespace foundation
