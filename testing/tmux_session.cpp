/*
 * Drives a terminal program by running one tmux command per action through the shell. Each session
 * has its own server, named after the test and the process, which the constructor starts and the
 * destructor kills. Input returns before the program has reacted, so the waiting methods capture
 * the pane, or read a file, again every 20 ms until a condition holds or time runs out.
 */
#include "testing/tmux_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/process.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// A file that doesn't exist yet reads as empty text, which waitForFile takes as not ready.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void shell(const std::string& command) { (void)std::system(command.c_str()); }

}  // namespace

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::filesystem::path scratch_directory(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TmuxSession::TmuxSession(const std::string& name, const std::filesystem::path& directory, const std::string& command,
                         int width, int height)
    : server_(name + "-" + std::to_string(::getpid())), directory_(directory) {
  const std::string start = tmux() + " new-session -d -s " + server_ + " -x " + std::to_string(width) + " -y " +
                            std::to_string(height) + " -c " + shell_quoted(directory.string()) + " " +
                            shell_quoted(command);
  // With -d tmux returns once the session exists, so success says nothing about how the command
  // itself fares.
  started_ = std::system(start.c_str()) == 0;
}

TmuxSession::~TmuxSession() { shell(tmux() + " kill-server >/dev/null 2>&1"); }

// -L picks a socket of its own and -f /dev/null skips the user's configuration, so neither running
// sessions nor personal key bindings interfere.
std::string TmuxSession::tmux() const { return "tmux -L " + server_ + " -f /dev/null"; }

void TmuxSession::resize(int width, int height) {
  shell(tmux() + " resize-window -t " + server_ + " -x " + std::to_string(width) + " -y " + std::to_string(height));
}

// The names go in unquoted so that the shell splits "Tab Enter" into two keys.
void TmuxSession::keys(const std::string& names) { shell(tmux() + " send-keys -t " + server_ + " " + names); }

// With -l tmux looks up no key names: "Enter" is typed as five letters.
void TmuxSession::text(const std::string& literal) {
  shell(tmux() + " send-keys -t " + server_ + " -l " + shell_quoted(literal));
}

std::string TmuxSession::pane(bool escapes) const {
  return run_command(tmux() + " capture-pane -p " + (escapes ? "-e " : "") + "-t " + server_).output;
}

// Blank rows at the bottom are dropped first, so "a\nb\n\n" gives "b", the last row with content.
std::string TmuxSession::statusLine() const {
  std::string p = pane();
  while (!p.empty() && p.back() == '\n') p.pop_back();
  const auto at = p.rfind('\n');
  return at == std::string::npos ? p : p.substr(at + 1);
}

bool TmuxSession::waitFor(const std::string& text, bool shown, std::chrono::milliseconds limit) const {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    // One comparison serves both directions: the text found with shown true, or missing with shown
    // false.
    if ((pane().find(text) != std::string::npos) == shown) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Running out of time isn't reported; callers must check the pane themselves.
void TmuxSession::waitForChange(const std::string& before) const {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    if (pane(true) != before) return;
    std::this_thread::sleep_for(20ms);
  }
}

bool TmuxSession::tabTo(const std::string& text, int presses) {
  for (int i = 0; i < presses; ++i) {
    if (statusLine().find(text) != std::string::npos) return true;
    // Captured before the key goes out; taken afterwards, it could already hold the change and the
    // wait would run its full five seconds.
    const std::string before = pane(true);
    keys("Tab");
    waitForChange(before);
  }
  // The loop checks before each press, so the last press still needs its own check.
  return statusLine().find(text) != std::string::npos;
}

std::string TmuxSession::waitForFile(const std::string& file) const {
  for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
    std::string text = slurp(directory_ / file);
    // The final newline marks a finished write; text without one may still be growing.
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(20ms);
  }
  // The placeholder has no final newline, so it can't be mistaken for a finished file.
  return "(no " + file + ")";
}

}  // namespace testsupport
