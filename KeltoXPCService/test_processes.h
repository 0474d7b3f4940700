#pragma once

// Test helper: child processes with their output in a file, for the service's multi-process
// tests.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelto_service::testing {

struct SpawnOptions {
  std::map<std::string, std::string> environment;  // added to this process's
  std::optional<uid_t> user;                        // run as this user (needs root)
  std::optional<int> activatedSocket;               // handed over as descriptor 3 with LISTEN_FDS=1
};

class Process {
 public:
  Process(const std::filesystem::path& program, std::vector<std::string> args, const std::filesystem::path& output,
          SpawnOptions options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or nothing if it is still running after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool running();
  void terminate();
  std::string output() const;
  // Waits until the output contains `text`.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_;
};

// Runs a program to its end and returns its output.
std::string runToEnd(const std::filesystem::path& program, std::vector<std::string> args,
                     const std::filesystem::path& output, SpawnOptions options = {});

}  // namespace kelto_service::testing
