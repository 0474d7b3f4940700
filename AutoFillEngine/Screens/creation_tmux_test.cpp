// The new-login form in kelto-preview under tmux, as a person uses it: a password typed, the
// generator opened, its text read from the pane, "Fill password" pressed. Skipped where tmux is
// not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/nodes/text_metrics.h"
#include "testing/process.h"
#include "testing/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A pane line without the frames and blanks around its text.
std::string inner(std::string line) {
  const std::string bar = "\u2502";
  auto trim = [&] {
    bool changed = true;
    while (changed) {
      changed = false;
      while (!line.empty() && line.front() == ' ') line.erase(0, 1), changed = true;
      while (!line.empty() && line.back() == ' ') line.pop_back(), changed = true;
      if (line.starts_with(bar)) line.erase(0, bar.size()), changed = true;
      if (line.ends_with(bar)) line.erase(line.size() - bar.size()), changed = true;
    }
  };
  trim();
  return line;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

TEST(CreateLoginUnderTmux, AGeneratedPasswordFillsTheFormMasked) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed: the form's terminal test needs it";
  const fs::path dir = testsupport::scratch_directory("creation-tmux");
  // A random password of 12 characters, so that the field shows all of its bullets.
  fs::create_directories(dir / "config" / "murvanekelto");
  std::ofstream(dir / "config" / "murvanekelto" / "creation-tmux.json")
      << R"({"passwordType": 0, "passwordNumberOfCharacters": 12.0})";
  testsupport::TmuxSession tmux(
      "creation-tmux", dir,
      "XDG_CONFIG_HOME=" + testsupport::shell_quoted((dir / "config").string()) + " " +
          testsupport::shell_quoted(KELTO_PREVIEW) +
          " create-login --sample without-website --defaults-domain creation-tmux >out; echo $? >status; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Title is required")) << tmux.pane();

  const std::string typed = "typed-Secret-42";
  // Focus follows the drawing, row by row: the row's button (on the label's line) comes before
  // the field under it.
  ASSERT_TRUE(tmux.tabTo("Generate password")) << tmux.pane();
  const std::string before = tmux.pane(true);
  tmux.keys("Tab");  // the password field
  tmux.waitForChange(before);
  tmux.text(typed);
  ASSERT_TRUE(tmux.waitFor(typed)) << "in clear while the field has the focus\n" << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Generate password")) << tmux.pane();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Fill password")) << tmux.pane();
  // The generated text is the last line of text above the strength label in the popover.
  std::string generated, strength;
  const auto shown = lines(tmux.pane());
  for (std::size_t i = 1; i < shown.size() && generated.empty(); ++i) {
    for (const char* name : {"Vulnerable", "Weak", "Strong"}) {
      const std::string line = inner(shown[i]);
      if (line.ends_with(std::string(" ") + name) && line.find("Password") == std::string::npos) {
        for (std::size_t j = i; j-- > 0 && generated.empty();) generated = inner(shown[j]);
        strength = name;
      }
    }
  }
  ASSERT_EQ(ui::graphemeCount(generated), 12u) << tmux.pane();

  ASSERT_TRUE(tmux.tabTo("Generate another password")) << tmux.pane();
  tmux.keys("Tab");  // "Fill password", the last control of the popover
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Fill password", false)) << "the popover closes\n" << tmux.pane();

  EXPECT_TRUE(tmux.waitFor("Password \u2022 " + strength)) << "rows can reach the pane one by one\n" << tmux.pane();
  const std::string pane = tmux.pane();
  std::string field;
  for (const auto& line : lines(pane)) {
    if (line.find("\u2022\u2022") != std::string::npos) field = inner(line);
  }
  // Bullets, not the text: the field does not have the focus.
  EXPECT_EQ(count(field, "\u2022"), ui::graphemeCount(generated)) << "one bullet per character\n" << pane;
  EXPECT_EQ(field.find_first_not_of("\u2022"), std::string::npos) << pane;
  EXPECT_EQ(pane.find(typed), std::string::npos) << pane;
  EXPECT_EQ(pane.find(generated), std::string::npos) << pane;

  tmux.keys("C-q");
  EXPECT_EQ(tmux.waitForFile("status"), "0\n");
  fs::remove_all(dir);
}

}  // namespace
