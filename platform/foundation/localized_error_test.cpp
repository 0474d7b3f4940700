/*
 * Checks that an error yields its text by the same rule whichever way it arrives, as an exception
 * pointer or by reference, including thrown values that are not exceptions at all.
 */
#include "platform/foundation/localized_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace foundation {
namespace {

// Has both bases, with a text that may be absent, to reach the fallback to what().
struct Described : std::runtime_error, LocalizedError {
  explicit Described(std::optional<std::string> text) : std::runtime_error("described"), text(std::move(text)) {}
  std::optional<std::string> errorDescription() const override { return text; }
  std::optional<std::string> text;
};

// Not derived from std::exception, so the handler for LocalizedError alone must catch it.
struct OnlyLocalized : LocalizedError {
  std::optional<std::string> errorDescription() const override { return "only localized"; }
};

TEST(LocalizedError, OneTextForEveryKindOfError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    const char* expected;
  };
  const Case kCases[] = {
      {"localized", std::make_exception_ptr(Described("The host is locked")), "The host is locked"},
      {"localized without text", std::make_exception_ptr(Described(std::nullopt)), "described"},
      {"plain exception", std::make_exception_ptr(std::runtime_error("plain")), "plain"},
      {"localized, not an exception", std::make_exception_ptr(OnlyLocalized()), "only localized"},
      {"not an exception", std::make_exception_ptr(42), "The operation couldn\u2019t be completed."},
      {"none", nullptr, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(localizedDescription(c.error), c.expected) << c.name;
  // Binding to a const reference keeps the temporary alive, and its static type hides
  // LocalizedError.
  const std::exception& e = Described("by reference");
  EXPECT_EQ(localizedDescription(e), "by reference");
}

}  // namespace
}  // namespace foundation
