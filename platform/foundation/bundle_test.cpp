#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace foundation {
namespace {

TEST(Bundle, ReadsInfoFileAndIgnoresBadOnes) {
  auto dir = std::filesystem::temp_directory_path() / ("bundle_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no file
    bool has_info;
  };
  const Case kCases[] = {
      {"object", R"({"CFBundleVersion": "7", "n": 1})", true},
      {"not an object", "[1, 2]", false},
      {"malformed", "{", false},
      {"no file", nullptr, false},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove(dir / "Info.json");
    if (c.contents) std::ofstream(dir / "Info.json") << c.contents;
    auto bundle = Bundle::atPath(dir);
    EXPECT_EQ(bundle.infoDictionary().has_value(), c.has_info) << c.name;
  }
  std::ofstream(dir / "Info.json") << R"({"CFBundleVersion": "7", "n": 1})";
  auto bundle = Bundle::atPath(dir);
  EXPECT_EQ(bundle.stringForInfoKey("CFBundleVersion"), "7");
  EXPECT_EQ(bundle.stringForInfoKey("n"), std::nullopt);
  EXPECT_EQ(bundle.stringForInfoKey("missing"), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(Bundle, MainBundleIsTheRunningExecutable) {
  const auto& main = Bundle::main();
  ASSERT_TRUE(main.executablePath());
  EXPECT_EQ(main.executablePath()->filename(), "platform_foundation_test");
  EXPECT_EQ(main.bundlePath(), main.executablePath()->parent_path());
}

}  // namespace
}  // namespace foundation
