/*
 * Checks where an error's text comes from, user information or the default wording, and what
 * equality compares.
 */
#include "platform/foundation/ns_error.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(NSError, DescriptionFromTheUserInfoElseTheDefaultText) {
  NSError plain("ASExtensionErrorDomain", 100);
  EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (ASExtensionErrorDomain error 100.)");
  // Compares characters, since what() returns a C string.
  EXPECT_STREQ(plain.what(), plain.localizedDescription().c_str());
  EXPECT_TRUE(plain.userInfo().empty());

  NSError described("AutoFillEngine.AutoFillError", 9, {{std::string(NSLocalizedDescriptionKey), "Delegate not set"}});
  EXPECT_EQ(described.localizedDescription(), "Delegate not set");
  // A negative code keeps its sign in the text.
  EXPECT_EQ(NSError("d", -1).localizedDescription(), "The operation couldn\u2019t be completed. (d error -1.)");

  EXPECT_EQ(plain, NSError("ASExtensionErrorDomain", 100));
  EXPECT_FALSE(plain == NSError("ASExtensionErrorDomain", 101));
  // Domain and code match here; only the user information differs, and that is enough to be
  // unequal.
  EXPECT_FALSE(described == NSError("AutoFillEngine.AutoFillError", 9));
}

}  // namespace
}  // namespace foundation
