#pragma once

// Child processes of the benchmarks that measure across processes: a program started with its
// arguments (often this one, "/proc/self/exe", in another role), and its end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace benchsupport {

// Starts `program`; the child first closes `close_in_child` (the parent's ends of its sockets)
// and, when `quiet`, discards its standard output.
inline pid_t spawn(const std::string& program, std::vector<std::string> args, const std::vector<int>& close_in_child = {},
                   bool quiet = false) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd : close_in_child) ::close(fd);
    if (quiet) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
    }
    std::vector<char*> argv;
    std::string p = program;
    argv.push_back(p.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// SIGTERM, then waits for the child to end.
inline void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace benchsupport
