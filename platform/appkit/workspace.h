#pragma once

// NSWorkspace: opening a URL with the desktop's handler for it. `open` starts `xdg-open` found
// on PATH with the URL as its one argument (an argument vector, no shell), passing on standard
// input, output and error only, and returns without waiting; the process is reaped when it
// exits. Without xdg-open on PATH it logs and opens nothing. Tests put a recording opener in
// place with ScopedRecordingWorkspace.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/url.h"

namespace appkit {

class NSWorkspace {
 public:
  // What opens a URL; the shared workspace's is replaceable for tests.
  class Opener {
   public:
    virtual ~Opener() = default;
    virtual bool open(const foundation::URL& url) = 0;
  };

  static NSWorkspace& shared();

  // Whether the URL was handed to its handler (not whether the handler succeeded).
  bool open(const foundation::URL& url);

  // Puts `opener` in place (null: the desktop's again); returns the one before.
  std::shared_ptr<Opener> setOpener(std::shared_ptr<Opener> opener);

 private:
  NSWorkspace();
  std::mutex mutex_;
  std::shared_ptr<Opener> opener_;
};

// Records the URLs the shared workspace is asked to open, while it lives; opens nothing.
class ScopedRecordingWorkspace {
 public:
  ScopedRecordingWorkspace();
  ~ScopedRecordingWorkspace();
  ScopedRecordingWorkspace(const ScopedRecordingWorkspace&) = delete;
  ScopedRecordingWorkspace& operator=(const ScopedRecordingWorkspace&) = delete;

  std::vector<foundation::URL> openedURLs() const;

 private:
  class Recorder;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<NSWorkspace::Opener> previous_;
};

}  // namespace appkit
