// The login list in kelto-preview as a person uses it: a detached tmux runs the tool, keys go in
// with send-keys and the pane is read with capture-pane until the expected text shows (a bounded
// wait, never a fixed sleep). Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/process.h"
#include "testing/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shell_quoted;
using testsupport::TmuxSession;

TEST(LoginListUnderTmux, ARowChosenWithTheKeysIsAutofilled) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed: the login list's terminal test needs it";
  const auto dir = testsupport::scratch_directory("screens-login-list");
  TmuxSession tmux("screens-login-list", dir,
                   shell_quoted(KELTO_PREVIEW) + " login-list --sample password >out; echo $? >status; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Suggestions for https://mail.example.com")) << tmux.pane();
  tmux.keys("Tab");   // the table
  tmux.keys("Down");  // its first row: Mail, matched
  ASSERT_TRUE(tmux.waitFor("Do you want to autofill on \"https://mail.example.com\" with")) << tmux.pane();
  tmux.keys("Tab");  // the dialog's first button
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("onResult autofillPassword(Mail, associatedUrl: none)")) << tmux.pane();
  tmux.keys("C-q");
  EXPECT_EQ(tmux.waitForFile("status"), "0\n");
  EXPECT_EQ(tmux.waitForFile("out"), "onResult autofillPassword(Mail, associatedUrl: none)\n");
  fs::remove_all(dir);
}

}  // namespace
