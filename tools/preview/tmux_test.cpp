// kelto-preview in a terminal, tried as a person does: a detached tmux of 120 x 40 cells runs it,
// keys go in with send-keys, and the pane is read with capture-pane until the expected text shows
// (a bounded wait, never a fixed sleep). Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool tmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One detached tmux server and session of our own, gone at the end.
class Tmux {
 public:
  Tmux(const std::string& name, const fs::path& directory, const std::string& command)
      : server_("presenter-" + name + "-" + std::to_string(::getpid())), directory_(directory) {
    const std::string start = tmux() + " new-session -d -s " + server_ + " -x 120 -y 40 -c " + quoted(directory.string()) +
                              " " + quoted(command);
    started_ = std::system(start.c_str()) == 0;
  }
  ~Tmux() { (void)std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
  bool started() const { return started_; }

  void resize(int width, int height) {
    (void)std::system((tmux() + " resize-window -t " + server_ + " -x " + std::to_string(width) + " -y " +
                       std::to_string(height)).c_str());
  }
  // Keys by tmux's names ("Tab", "Enter", "C-q") or, literally, a text.
  void keys(const std::string& names) { (void)std::system((tmux() + " send-keys -t " + server_ + " " + names).c_str()); }
  void text(const std::string& literal) {
    (void)std::system((tmux() + " send-keys -t " + server_ + " -l " + quoted(literal)).c_str());
  }
  std::string pane(bool escapes = false) const {
    return output(tmux() + " capture-pane -p " + (escapes ? "-e " : "") + "-t " + server_);
  }
  std::string statusLine() const {
    std::string p = pane();
    while (!p.empty() && p.back() == '\n') p.pop_back();
    const auto at = p.rfind('\n');
    return at == std::string::npos ? p : p.substr(at + 1);
  }
  // Waits until the pane shows `text` (true), or 10 seconds pass (false).
  bool waitFor(const std::string& text, bool shown = true) const {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      if ((pane().find(text) != std::string::npos) == shown) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Waits until the pane (with its attributes) differs from `before`.
  void waitForChange(const std::string& before) const {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      if (pane(true) != before) return;
      std::this_thread::sleep_for(20ms);
    }
  }
  // Tabs through the controls until the status line shows `help` (the focused control's help).
  bool tabTo(const std::string& help) {
    for (int i = 0; i < 60; ++i) {
      if (statusLine().find(help) != std::string::npos) return true;
      const std::string before = pane(true);
      keys("Tab");
      waitForChange(before);
    }
    return false;
  }
  // Waits for `file` to be written in the session's directory and returns it.
  std::string waitForFile(const std::string& file) const {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
      std::string text = slurp(directory_ / file);
      if (!text.empty() && text.back() == '\n') return text;
      std::this_thread::sleep_for(20ms);
    }
    return "(no " + file + ")";
  }

 private:
  std::string tmux() const { return "tmux -L " + server_ + " -f /dev/null"; }
  std::string server_;
  fs::path directory_;
  bool started_ = false;
};

fs::path scratch(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("presenter-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(PreviewUnderTmux, APersonUsesTheControlsScreen) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: the presenter's terminal test needs it";
  const auto dir = scratch("controls");
  // Standard output goes to a file: the presenter draws on /dev/tty all the same. Standard error
  // stays the terminal, so log lines wait until the terminal is given back.
  Tmux tmux("controls", dir,
            "stty -g >before; " + quoted(KELTO_PREVIEW) +
                " controls >out; echo $? >status; stty -g >after; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Ctrl-Q quit")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("[K] [Shield] [Missing]"), std::string::npos) << tmux.pane();
  EXPECT_NE(tmux.pane().find("window 120x40 scrolled: lines 1-39"), std::string::npos) << "one line for the status";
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
  EXPECT_EQ(slurp(dir / "out"), "onCancel\n") << "the callbacks, on standard output at exit";
  EXPECT_EQ(tmux.waitForFile("after"), slurp(dir / "before")) << "the terminal's modes put back";
  EXPECT_TRUE(tmux.waitFor("[preview:controls] info: A log line from the controls screen"))
      << "the kept log line, on standard error once the terminal is back\n" << tmux.pane();
  fs::remove_all(dir);
}

TEST(PreviewUnderTmux, SigtermPutsTheTerminalBack) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: the presenter's terminal test needs it";
  const auto dir = scratch("sigterm");
  Tmux tmux("sigterm", dir,
            "stty -g >before; " + quoted(KELTO_PREVIEW) +
                " controls & echo $! >pid; wait $!; echo $? >status; stty -g >after; exec sleep 600");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("Ctrl-Q quit")) << tmux.pane();
  const std::string pid = tmux.waitForFile("pid");
  ASSERT_EQ(::kill(std::stoi(pid), SIGTERM), 0);
  EXPECT_EQ(tmux.waitForFile("status"), std::to_string(128 + SIGTERM) + "\n") << "ended by the signal";
  EXPECT_EQ(tmux.waitForFile("after"), slurp(dir / "before"));
  fs::remove_all(dir);
}

}  // namespace
