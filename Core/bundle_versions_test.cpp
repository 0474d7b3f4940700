/*
 * Checks the version texts against info dictionaries with both keys, one, none or numbers in place
 * of texts, and against a null in place of a dictionary.
 */
#include "Core/bundle_versions.h"

#include <gtest/gtest.h>

namespace Core {
namespace {

TEST(BundleVersions, FallBackForMissingOrNonTextValues) {
  struct Case {
    const char* name;
    nlohmann::json info;
    const char* full;
  };
  const Case kCases[] = {
      {"both", {{"CFBundleShortVersionString", "1.2.3"}, {"CFBundleVersion", "45"}}, "1.2.3 (45)"},
      {"no build", {{"CFBundleShortVersionString", "2.0"}}, "2.0 (0)"},
      {"empty dictionary", nlohmann::json::object(), "0.0.0 (0)"},
      {"no dictionary", nullptr, "0.0.0 (0)"},
      {"numbers are not texts", {{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 7}}, "0.0.0 (0)"},
  };
  for (const auto& c : kCases) {
    auto bundle = foundation::Bundle::withInfoDictionary(c.info);
    EXPECT_EQ(fullAppVersion(bundle), c.full) << c.name;
  }
  // The two fallbacks are independent: a build number on its own is still returned while the
  // version falls back.
  auto bundle = foundation::Bundle::withInfoDictionary({{"CFBundleVersion", "9"}});
  EXPECT_EQ(versionNumber(bundle), "0.0.0");
  EXPECT_EQ(buildNumber(bundle), "9");
}

}  // namespace
}  // namespace Core
