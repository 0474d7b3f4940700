/*
 * Starts a child program with fork and execve, its stdout and stderr going to a file, and then
 * polls for its exit or for text in that file. Arguments and environment are built before the
 * fork, so the child only makes system calls and edits memory it already has. wait keeps the exit
 * status once the child is reaped, and running, terminate and the destructor rely on it to know
 * whether the pid is still theirs.
 */
#include "KeltoXPCService/test_processes.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kelto_service::testing {

Process::Process(const std::filesystem::path& program, std::vector<std::string> args,
                 const std::filesystem::path& output, SpawnOptions options)
    : output_(output) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto key = entry.substr(0, entry.find('='));
    if (!options.environment.contains(key) && key != "LISTEN_FDS" && key != "LISTEN_PID") env_strings.push_back(entry);
  }
  for (const auto& [k, v] : options.environment) env_strings.push_back(k + "=" + v);
  if (options.activatedSocket) {
    env_strings.push_back("LISTEN_FDS=1");
    env_strings.push_back("LISTEN_PID=          ");  // filled in by the child, without allocating
  }
  gid_t gid = 0;
  if (options.user) {
    const passwd* pw = ::getpwuid(*options.user);
    if (!pw) throw std::runtime_error("unknown user");
    gid = pw->pw_gid;
  }
  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // These pointers reach into env_strings, so nothing may be added to it from here on. The
  // LISTEN_PID entry must stay last, as the child finds it with back().
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw std::runtime_error("cannot create " + output.string());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    if (options.activatedSocket) {
      ::dup2(*options.activatedSocket, 3);
      // "LISTEN_PID=" has 11 characters, so digits starts at the first of the ten blanks, enough
      // for a 32-bit pid. The digits come out lowest first: pid 4711 fills buffer with 1174, which
      // is copied backwards.
      char* digits = env_strings.back().data() + 11;
      char buffer[16];
      int n = 0;
      for (pid_t v = ::getpid(); v > 0; v /= 10) buffer[n++] = static_cast<char>('0' + v % 10);
      for (int i = 0; i < n; ++i) digits[i] = buffer[n - 1 - i];
      digits[n] = '\0';
    }
    // The user id goes last: once root is given up, the groups could no longer be changed.
    if (options.user && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(*options.user, *options.user, *options.user) != 0)) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
}

Process::~Process() {
  terminate();
  wait(std::chrono::seconds(10));
}

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The body runs before the deadline is tested, so a limit of 0, as in running, still polls once.
  do {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A signal death maps to 128 plus its number, so SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool Process::running() { return !wait(std::chrono::milliseconds(0)); }

void Process::terminate() {
  // After reaping, the pid may belong to another process, and kill with -1, the value after a
  // failed fork, would signal every process it may.
  if (!status_ && pid_ > 0) ::kill(pid_, SIGTERM);
}

std::string Process::output() const {
  std::ifstream in(output_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string runToEnd(const std::filesystem::path& program, std::vector<std::string> args,
                     const std::filesystem::path& output, SpawnOptions options) {
  Process p(program, std::move(args), output, std::move(options));
  // Past the default limit this returns the output so far, and p's destructor then terminates the
  // child.
  p.wait();
  return p.output();
}

}  // namespace kelto_service::testing
