// The engine's resource bundle as a program finds it: a copy of this test program is run from a
// scratch folder with or without the bundle beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "AutoFillEngine/engine_bundle.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/models.h"

namespace AutoFillEngine {
namespace {

namespace fs = std::filesystem;

// Runs in the copy only: prints two of the engine's texts.
TEST(EngineBundleChild, PrintsItsTexts) {
  if (!std::getenv("KELTO_ENGINE_BUNDLE_CHILD")) GTEST_SKIP() << "run by EngineBundle tests in a copy of the program";
  const std::string weak = title(PasswordStrength::weak);  // before anything is printed
  const std::string disabled = *AutoFillError::passkeysDisabled().errorDescription();
  std::cout << "text: " << weak << " | " << disabled << std::endl;
}

struct Run {
  int status = -1;
  std::string output;
};

// Runs a copy of this program from `folder` with the child test and `language`.
Run runCopy(const fs::path& folder, const std::string& language) {
  fs::copy_file("/proc/self/exe", folder / "engine-test-copy", fs::copy_options::overwrite_existing);
  fs::permissions(folder / "engine-test-copy", fs::perms(0755));
  std::string command = "cd / && KELTO_ENGINE_BUNDLE_CHILD=1 LC_ALL= LC_MESSAGES= LANG=" + language + " '" +
                        (folder / "engine-test-copy").string() +
                        "' --gtest_filter=EngineBundleChild.PrintsItsTexts 2>&1";
  Run run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  run.status = ::pclose(pipe);
  return run;
}

class EngineBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("engine-bundle-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(EngineBundle, TextsComeFromItsTablesForTheLanguage) {
  auto bundle = folder_ / "Resources" / "AutoFillEngine_AutoFillEngine.bundle";
  fs::create_directories(bundle / "de.lproj");
  std::ofstream(bundle / "Info.json") << "{}";
  std::ofstream(bundle / "de.lproj" / "Localizable.json")
      << R"({"Weak": "Schwach", "Your organization does not allow saving passkeys.": "Passkeys sind nicht erlaubt."})";
  auto german = runCopy(folder_, "de_DE.UTF-8");
  EXPECT_NE(german.output.find("text: Schwach | Passkeys sind nicht erlaubt."), std::string::npos) << german.output;
  auto english = runCopy(folder_, "en_US.UTF-8");  // no table: the English keys
  EXPECT_NE(english.output.find("text: Weak | Your organization does not allow saving passkeys."), std::string::npos)
      << english.output;
}

TEST_F(EngineBundle, AMissingBundleStopsTheProcess) {
  auto run = runCopy(folder_, "en_US.UTF-8");
  EXPECT_NE(run.output.find("unable to find bundle named AutoFillEngine_AutoFillEngine"), std::string::npos)
      << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << run.status;  // the shell reports the abort
  EXPECT_EQ(run.output.find("text:"), std::string::npos);
}

}  // namespace
}  // namespace AutoFillEngine
