#include "platform/appkit/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/log/logger.h"

namespace appkit {
namespace {

namespace fs = std::filesystem;

// PATH set to one folder for the test's life.
class ScopedPath {
 public:
  explicit ScopedPath(const fs::path& folder) : previous_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

fs::path scratch() {
  auto dir = fs::temp_directory_path() / ("engine-workspace-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(NSWorkspace, StartsXdgOpenWithTheURLAsItsOneArgumentAndOnlyTheStandardDescriptors) {
  auto dir = scratch();
  auto out = dir / "opened.txt";
  {
    std::ofstream script(dir / "xdg-open");
    // Writes its arguments one a line, then the descriptors it holds, then exits.
    script << "#!/bin/sh\nPATH=/usr/bin:/bin\n{ for a in \"$@\"; do echo \"arg:$a\"; done; ls /proc/$$/fd | sort -n | tr '\\n' ' '; echo; } > "
           << (dir / "partial.txt") << "\nmv " << (dir / "partial.txt") << " " << out << "\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms(0700));
  // Not close-on-exec: must not reach the child. Numbered above the shell's own descriptors (its
  // pipes and saved redirections), which come and go while it lists them.
  int devnull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(devnull, 3);
  int leaked = ::fcntl(devnull, F_DUPFD, 50);
  ::close(devnull);
  ASSERT_GE(leaked, 50);
  {
    ScopedPath path(dir);
    auto url = foundation::URL::fromString("murvanekelto://open?a=$(id)&b='x';c");
    ASSERT_TRUE(url);
    EXPECT_TRUE(NSWorkspace::shared().open(*url));
  }
  ::close(leaked);
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // The shell's own descriptors besides 0-2 are the redirection (1 again) and the one ls opens.
  EXPECT_EQ(text.str().substr(0, text.str().find('\n') + 1), "arg:murvanekelto://open?a=$(id)&b='x';c\n") << text.str();
  EXPECT_EQ(text.str().find(" " + std::to_string(leaked) + " "), std::string::npos) << text.str();
  fs::remove_all(dir);
}

TEST(NSWorkspace, WithoutXdgOpenLogsAndOpensNothing) {
  auto dir = scratch();
  oslog::ScopedCapture capture;
  {
    ScopedPath path(dir);
    EXPECT_FALSE(NSWorkspace::shared().open(*foundation::URL::fromString("murvanekelto://")));
  }
  EXPECT_TRUE(capture.sink().contains("No xdg-open on PATH; the URL is not opened"));
  fs::remove_all(dir);
}

TEST(ScopedRecordingWorkspace, RecordsInsteadOfOpening) {
  auto dir = scratch();
  ScopedPath path(dir);  // a real opener would log its absence
  oslog::ScopedCapture capture;
  {
    ScopedRecordingWorkspace recording;
    EXPECT_TRUE(NSWorkspace::shared().open(*foundation::URL::fromString("murvanekelto://")));
    ASSERT_EQ(recording.openedURLs().size(), 1u);
    EXPECT_EQ(recording.openedURLs()[0].absoluteString(), "murvanekelto://");
  }
  EXPECT_TRUE(capture.sink().entries().empty());
  EXPECT_FALSE(NSWorkspace::shared().open(*foundation::URL::fromString("murvanekelto://")));  // the desktop's again
  fs::remove_all(dir);
}

}  // namespace
}  // namespace appkit
