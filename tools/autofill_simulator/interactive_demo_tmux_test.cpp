// `kelto-demo --interactive` as a person uses it: a detached tmux runs the demo, whose simulator
// starts KeltoAutoFill in the terminal; keys go in with send-keys and the pane is read with
// capture-pane until the expected text shows (bounded waits). Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/process.h"
#include "testing/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shell_quoted;
using testsupport::TmuxSession;

TEST(InteractiveDemoUnderTmux, ALoginChosenWithTheKeysCompletesTheRequest) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed: the interactive demo's test needs it";
  const auto dir = testsupport::scratch_directory("extension-demo");
  TmuxSession tmux("extension-demo", dir, shell_quoted(KELTO_DEMO_SCRIPT) + " --interactive; echo $? >status; exec sleep 600");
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
  EXPECT_EQ(tmux.waitForFile("status"), "0\n") << tmux.pane();
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
