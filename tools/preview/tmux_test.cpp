// kelto-preview in a terminal, tried as a person does: a detached tmux of 120 x 40 cells runs it,
// keys go in with send-keys, and the pane is read with capture-pane until the expected text shows
// (a bounded wait, never a fixed sleep). Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/process.h"
#include "testing/shared_testdata.h"
#include "testing/tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testsupport::read_file;
using testsupport::TmuxSession;

std::string quoted(const std::string& text) { return testsupport::shell_quoted(text); }

fs::path scratch(const std::string& name) { return testsupport::scratch_directory("presenter-" + name); }

TEST(PreviewUnderTmux, APersonUsesTheControlsScreen) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed: the presenter's terminal test needs it";
  const auto dir = scratch("controls");
  // Standard output goes to a file: the presenter draws on /dev/tty all the same. Standard error
  // stays the terminal, so log lines wait until the terminal is given back.
  TmuxSession tmux("presenter-controls", dir,
            "stty -g >before; " + quoted(KELTO_PREVIEW) +
                " controls >out; echo $? >status; stty -g >after; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Ctrl-Q quit")) << tmux.pane();
  // The status line can reach the pane before the rows above it do: wait for those too.
  EXPECT_TRUE(tmux.waitFor("[K] [Shield] [Missing]")) << tmux.pane();
  EXPECT_TRUE(tmux.waitFor("window 120x40 scrolled: lines 1-39")) << "one line for the status\n" << tmux.pane();
  tmux.resize(100, 30);  // followed
  EXPECT_TRUE(tmux.waitFor("window 120x40 scrolled: lines 1-29, columns 1-100")) << tmux.pane();
  tmux.resize(120, 40);
  EXPECT_TRUE(tmux.waitFor("lines 1-39  ")) << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Type a name")) << tmux.pane();
  tmux.text("h\u00E9llo \u4E2D");
  EXPECT_TRUE(tmux.waitFor("h\u00E9llo \u4E2D")) << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("500 rows")) << tmux.pane();
  tmux.keys("Right Enter");  // the header's first column, sorted by
  EXPECT_TRUE(tmux.waitFor("Item \u25B2")) << tmux.pane();
  EXPECT_TRUE(tmux.waitFor("Bank 103")) << tmux.pane();
  tmux.keys("Enter");  // again: reversed
  EXPECT_TRUE(tmux.waitFor("Item \u25BC")) << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Opens a sheet")) << tmux.pane();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("A sheet")) << tmux.pane();
  tmux.keys("Escape");
  EXPECT_TRUE(tmux.waitFor("A sheet", false)) << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Opens an alert")) << tmux.pane();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Delete the item?")) << tmux.pane();
  tmux.keys("Escape");  // its cancel-role button
  EXPECT_TRUE(tmux.waitFor("onCancel")) << "the callback in the status line\n" << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Writes a log line")) << tmux.pane();
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("A log line from the controls screen")) << tmux.pane();
  EXPECT_EQ(tmux.pane().find("[preview:controls]"), std::string::npos) << "no log line on the screen\n" << tmux.pane();

  tmux.keys("F1");
  EXPECT_TRUE(tmux.waitFor("next / previous control")) << tmux.pane();
  tmux.keys("Escape");
  EXPECT_TRUE(tmux.waitFor("next / previous control", false)) << tmux.pane();

  tmux.keys("C-q");
  EXPECT_EQ(tmux.waitForFile("status"), "0\n");
  EXPECT_EQ(read_file(dir / "out"), "onCancel\n") << "the callbacks, on standard output at exit";
  EXPECT_EQ(tmux.waitForFile("after"), read_file(dir / "before")) << "the terminal's modes put back";
  EXPECT_TRUE(tmux.waitFor("[preview:controls] info: A log line from the controls screen"))
      << "the kept log line, on standard error once the terminal is back\n" << tmux.pane();
  fs::remove_all(dir);
}

TEST(PreviewUnderTmux, SigtermPutsTheTerminalBack) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed: the presenter's terminal test needs it";
  const auto dir = scratch("sigterm");
  TmuxSession tmux("presenter-sigterm", dir,
            "stty -g >before; " + quoted(KELTO_PREVIEW) +
                " controls & echo $! >pid; wait $!; echo $? >status; stty -g >after; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Ctrl-Q quit")) << tmux.pane();
  const std::string pid = tmux.waitForFile("pid");
  ASSERT_EQ(::kill(std::stoi(pid), SIGTERM), 0);
  EXPECT_EQ(tmux.waitForFile("status"), std::to_string(128 + SIGTERM) + "\n") << "ended by the signal";
  EXPECT_EQ(tmux.waitForFile("after"), read_file(dir / "before"));
  fs::remove_all(dir);
}

}  // namespace
