// The password request as the system runs it: kelto-autofill-sim starting KeltoAutoFill with the
// request on the system channel, the extension asking through the relay (getHostState, then
// requestCredentials), against `kelto-test-client state credentials S::I` asking the same two
// things. Both are processes started and reaped here, each checks the service's signature, and
// both talk to the same KeltoXPCService and kelto-reference-host. Same run, alternating rounds;
// goal: at most 1.5x.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/service_identity.h"
#include "bench/support/alternating_rounds.h"
#include "bench/support/child_process.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

extern char** environ;

namespace {

int g_failed = 0;

// Runs `args` to its end with its error output discarded: its exit status, and its standard output
// in `out` when given.
int run(std::vector<std::string> args, std::string* out = nullptr) {
  int pipe[2] = {-1, -1};
  if (out && ::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    ::close(pipe[1]);
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out->append(buffer, n);
    ::close(pipe[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One request through the simulator; whether it completed with the password.
bool simulated() {
  std::string out;
  return run({KELTO_SIMULATOR, "--extension", KELTO_EXTENSION, KELTO_PASSWORD_REQUEST}, &out) == 0 &&
         out.starts_with("completed: password");
}

void simulator() {
  if (!simulated()) g_failed++;
}

void testClient() {
  if (run({KELTO_TEST_CLIENT, "state", "credentials", "share-personal::item-mail"}) != 0) g_failed++;
}

}  // namespace

int main() {
  xpc::testing::usePrivateRuntimeDirectory();
  ::setenv("KELTO_LOG", "none", 1);
  const pid_t service = benchsupport::spawn(KELTO_SERVICE, {}, {}, true);
  auto socket = *xpc::socketPathForService(Core::kXPCServiceName);
  for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) ::usleep(5000);
  const pid_t host = benchsupport::spawn(KELTO_REFERENCE_HOST, {"--vault", KELTO_DEMO_VAULT}, {}, true);
  bool ready = false;
  for (int i = 0; i < 100 && !ready; ++i) {
    ready = simulated();
    if (!ready) ::usleep(50000);
  }
  if (ready) {
    benchsupport::report({"a password request as processes", "kelto-autofill-sim starting KeltoAutoFill", simulator,
                          "kelto-test-client state credentials S::I", testClient, 5, 1.5, 15});
  }
  benchsupport::stop(host);
  benchsupport::stop(service);
  if (!ready) {
    std::fprintf(stderr, "the relay did not come up\n");
    return 1;
  }
  std::printf("\n%d runs failed\n", g_failed);
  return g_failed == 0 ? 0 : 1;
}
