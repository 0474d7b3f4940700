#pragma once

// A program tried as a person does, in a terminal: a detached tmux server and session of the
// test's own (120 x 40 cells unless said otherwise) runs a shell command, keys go in with
// send-keys and the pane is read with capture-pane until the expected text shows (a bounded
// wait, never a fixed sleep). The server ends with the object.

#include <chrono>
#include <filesystem>
#include <string>

namespace testsupport {

// Whether tmux is installed (tests that need it skip without it).
bool tmux_installed();

// A fresh scratch folder under the temporary directory, named after `name` and the process.
std::filesystem::path scratch_directory(const std::string& name);

class TmuxSession {
 public:
  // Starts `command` with `directory` as its working folder; `name` makes the server's name.
  TmuxSession(const std::string& name, const std::filesystem::path& directory, const std::string& command,
              int width = 120, int height = 40);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  void resize(int width, int height);
  // Keys by tmux's names ("Tab", "Enter", "C-q"), several separated by spaces.
  void keys(const std::string& names);
  // A text, literally.
  void text(const std::string& literal);
  // The pane's text (with its attributes as escapes when asked).
  std::string pane(bool escapes = false) const;
  // The pane's last line.
  std::string statusLine() const;
  // Waits until the pane shows `text` (or, with shown false, no longer does): true, or false
  // after `limit`.
  bool waitFor(const std::string& text, bool shown = true,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits (up to five seconds) until the pane, attributes included, differs from `before`.
  void waitForChange(const std::string& before) const;
  // Presses Tab until the status line shows `text` (true), at most `presses` times.
  bool tabTo(const std::string& text, int presses = 60);
  // Waits (up to 15 seconds) until `file` in the session's folder ends with a newline; its text.
  std::string waitForFile(const std::string& file) const;

 private:
  std::string tmux() const;
  std::string server_;
  std::filesystem::path directory_;
  bool started_ = false;
};

}  // namespace testsupport
