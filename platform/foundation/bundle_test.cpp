/*
 * Checks how a bundle reads its information file, how the running program maps to a bundle, and
 * where a named resource bundle is searched. The two tests that need files build folders under the
 * system's temporary directory, with the process id in the name, so runs side by side do not
 * collide. They remove these folders at their end.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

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
    // Clears what the case before wrote, so that the row with no contents really runs without a
    // file.
    std::filesystem::remove(dir / "Info.json");
    // The stream is a temporary, so it is closed and flushed before the bundle is opened.
    if (c.contents) std::ofstream(dir / "Info.json") << c.contents;
    auto bundle = Bundle::atPath(dir);
    EXPECT_EQ(bundle.infoDictionary().has_value(), c.has_info) << c.name;
  }
  std::ofstream(dir / "Info.json") << R"({"CFBundleVersion": "7", "n": 1})";
  auto bundle = Bundle::atPath(dir);
  EXPECT_EQ(bundle.stringForInfoKey("CFBundleVersion"), "7");
  // The value is the number 1, and a number is not turned into text.
  EXPECT_EQ(bundle.stringForInfoKey("n"), std::nullopt);
  EXPECT_EQ(bundle.stringForInfoKey("missing"), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(Bundle, MainBundleIsTheRunningExecutable) {
  const auto& main = Bundle::main();
  ASSERT_TRUE(main.executablePath());
  // Ties the test to the program's file name, so renaming the test binary breaks it.
  EXPECT_EQ(main.executablePath()->filename(), "platform_foundation_test");
  EXPECT_EQ(main.bundlePath(), main.executablePath()->parent_path());
}

TEST(Bundle, CodeLinkedIntoTheProgramIsInTheMainBundle) {
  EXPECT_EQ(Bundle::containing(reinterpret_cast<const void*>(&Bundle::main)).bundlePath(), Bundle::main().bundlePath());
}

TEST(Bundle, AResourceBundleIsTakenFromTheFirstPlaceThatHasIt) {
  namespace fs = std::filesystem;
  const auto root = fs::temp_directory_path() / ("bundle_search_" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // made under root
    const char* found;                 // the bundle's folder, relative to root ("": none)
  };
  const Case kCases[] = {
      {"main resources first", {"main/Resources/X.bundle", "code/Resources/X.bundle", "main/X.bundle"},
       "main/Resources/X.bundle"},
      {"then the code's resources", {"main/Resources", "code/Resources/X.bundle", "main/X.bundle"},
       "code/Resources/X.bundle"},
      {"then the main bundle's folder", {"main/Resources", "code/Resources", "main/X.bundle"}, "main/X.bundle"},
      {"a flat main bundle's resources are its folder", {"main/X.bundle", "code/Resources/X.bundle"}, "main/X.bundle"},
      {"nowhere", {"main/Resources", "code/Resources/Y.bundle"}, ""},
  };
  for (const auto& c : kCases) {
    // A folder left by an earlier row could satisfy the search too soon, so each row starts from
    // nothing.
    fs::remove_all(root);
    for (const char* folder : c.folders) fs::create_directories(root / folder);
    auto found = findResourceBundle("X", Bundle::atPath(root / "main"), Bundle::atPath(root / "code"));
    EXPECT_EQ(found ? found->bundlePath() : std::nullopt,
              *c.found ? std::optional<fs::path>(root / c.found) : std::nullopt)
        << c.name;
  }
  // Bundles without a folder on disk give the search no place to look.
  EXPECT_FALSE(findResourceBundle("X", Bundle::withInfoDictionary({}), Bundle::withInfoDictionary({})));
  fs::remove_all(root);
}

}  // namespace
}  // namespace foundation
