/*
 * Opens URLs through a replaceable opener held by one shared workspace. The default opener
 * searches PATH for xdg-open and spawns it, leaving a detached thread to collect the exit status.
 * A mutex guards the opener pointer, and the scoped recorder swaps itself in on construction and
 * puts the former opener back on destruction.
 */
#include "platform/appkit/workspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/log/logger.h"

extern char** environ;

namespace appkit {
namespace {

const oslog::Logger& workspaceLog() {
  // Never destroyed, so logging still works while other statics are being torn down at exit.
  static const auto* logger = new oslog::Logger("appkit", "workspace");
  return *logger;
}

// The first executable `name` in PATH's folders.
std::optional<std::string> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view folders(path);
  while (!folders.empty()) {
    // For "/a::/b" this tries /a, skips the empty entry, then tries /b. Without a colon the rest
    // is the last folder.
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the current folder is not searched
    std::string candidate = std::string(folder) + "/" + name;
    // Folders usually carry the execute bit too, so access() alone could pick a directory of that
    // name.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
  }
  return std::nullopt;
}

class DesktopOpener final : public NSWorkspace::Opener {
 public:
  bool open(const foundation::URL& url) override {
    auto program = findOnPath("xdg-open");
    if (!program) {
      workspaceLog().error("No xdg-open on PATH; the URL is not opened");
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // descriptors 0-2 only
    std::string argument = url.absoluteString();
    // argv points into `program` and `argument`, so both must live until posix_spawn returns.
    char* argv[] = {program->data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number directly instead of setting errno.
    int error = ::posix_spawn(&pid, program->c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      workspaceLog().error("Could not start xdg-open (errno %d)", error);
      return false;
    }
    // Reaped in the background: opening never waits for the handler.
    std::thread([pid] {
      // A signal can interrupt the wait, so it is retried; without a completed wait the exited
      // child would stay a zombie.
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
};

}  // namespace

NSWorkspace::NSWorkspace() : opener_(std::make_shared<DesktopOpener>()) {}

NSWorkspace& NSWorkspace::shared() {
  static auto* workspace = new NSWorkspace;
  return *workspace;
}

bool NSWorkspace::open(const foundation::URL& url) {
  std::shared_ptr<Opener> opener;
  {
    std::lock_guard lock(mutex_);
    // The copy keeps the opener alive if another thread replaces it, and calling it outside the
    // lock lets an opener use setOpener() without deadlock.
    opener = opener_;
  }
  return opener->open(url);
}

std::shared_ptr<NSWorkspace::Opener> NSWorkspace::setOpener(std::shared_ptr<Opener> opener) {
  std::lock_guard lock(mutex_);
  if (!opener) opener = std::make_shared<DesktopOpener>();
  // After the swap the parameter holds the former opener, which is what gets returned.
  std::swap(opener_, opener);
  return opener;
}

class ScopedRecordingWorkspace::Recorder final : public NSWorkspace::Opener {
 public:
  bool open(const foundation::URL& url) override {
    std::lock_guard lock(mutex);
    urls.push_back(url);
    return true;
  }
  mutable std::mutex mutex;
  std::vector<foundation::URL> urls;
};

ScopedRecordingWorkspace::ScopedRecordingWorkspace()
    : recorder_(std::make_shared<Recorder>()), previous_(NSWorkspace::shared().setOpener(recorder_)) {}

// Nested recorders must end in reverse order, or an older opener would be put back too early.
ScopedRecordingWorkspace::~ScopedRecordingWorkspace() { NSWorkspace::shared().setOpener(previous_); }

std::vector<foundation::URL> ScopedRecordingWorkspace::openedURLs() const {
  // The copy is made while the lock is held, so a concurrent open() can't change the list midway.
  std::lock_guard lock(recorder_->mutex);
  return recorder_->urls;
}

}  // namespace appkit
