// `kelto-demo --interactive` as a person uses it: a detached tmux runs the demo, whose simulator
// starts KeltoAutoFill in the terminal; keys go in with send-keys and the pane is read with
// capture-pane until the expected text shows (bounded waits). Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testing/process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::run_command;
using testsupport::shell_quoted;

class Tmux {
 public:
  Tmux(const fs::path& directory, const std::string& command)
      : tmux_("tmux -L extension-demo-" + std::to_string(::getpid()) + " -f /dev/null") {
    started_ = run_command(tmux_ + " new-session -d -s demo -x 120 -y 40 -c " + shell_quoted(directory.string()) + " " +
                           shell_quoted(command))
                   .succeeded;
  }
  ~Tmux() { run_command(tmux_ + " kill-server >/dev/null 2>&1"); }
  bool started() const { return started_; }
  void keys(const std::string& names) { run_command(tmux_ + " send-keys -t demo " + names); }
  std::string pane() const { return run_command(tmux_ + " capture-pane -p -t demo").output; }
  // Waits until the pane shows `text` (true), or 15 seconds pass (false).
  bool waitFor(const std::string& text) const {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::string tmux_;
  bool started_ = false;
};

std::string waitForFile(const fs::path& file) {
  for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (const std::string s = text.str(); !s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(20ms);
  }
  return "(no " + file.filename().string() + ")";
}

TEST(InteractiveDemoUnderTmux, ALoginChosenWithTheKeysCompletesTheRequest) {
  if (!run_command("command -v tmux >/dev/null 2>&1").succeeded) {
    GTEST_SKIP() << "tmux is not installed: the interactive demo's test needs it";
  }
  const auto dir = fs::temp_directory_path() / ("extension-demo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Tmux tmux(dir, shell_quoted(KELTO_DEMO_SCRIPT) + " --interactive; echo $? >status; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Suggestions for https://mail.example.com")) << tmux.pane();
  tmux.keys("Tab");   // the table
  tmux.keys("Down");  // its first row: Mail, matched
  ASSERT_TRUE(tmux.waitFor("Do you want to autofill on \"https://mail.example.com\" with")) << tmux.pane();
  tmux.keys("Tab");  // the dialog's first button: Autofill
  tmux.keys("Enter");
  // The terminal back, the simulator's first line shows, then what the host saw.
  EXPECT_TRUE(tmux.waitFor("completed: password for \"ada@example.com\", 28 characters")) << tmux.pane();
  EXPECT_TRUE(tmux.waitFor("autofilled share-personal::item-mail")) << tmux.pane();
  EXPECT_EQ(waitForFile(dir / "status"), "0\n") << tmux.pane();
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
