// Round trip of a call with reply (64-byte text argument and reply) between two processes over
// the transport, against a bare blocking write/read ping-pong of the same bytes between two
// processes. Run with --benchmark_repetitions to get the median of many round trips.
//
// The program re-executes itself as the peer process: "--serve-xpc <name>" or "--serve-bare <fd>".
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <cstring>
#include <string>

#include "bench/support/fd_io.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

namespace {

const std::string kPayload(64, 'p');
std::string next_service_name() {
  static int run = 0;
  return "com.example.bench-xpc." + std::to_string(::getpid()) + "." + std::to_string(run++);
}

std::vector<std::uint8_t> call_bytes() {
  return xpc::encode_frame(xpc::Call{1, "echo:withReply:", {std::optional<std::string>(kPayload)}});
}
std::vector<std::uint8_t> reply_bytes() { return xpc::encode_frame(xpc::Reply{1, {std::optional<std::string>(kPayload)}}); }

using benchsupport::read_exact;
using benchsupport::write_exact;

pid_t spawn_self(std::vector<std::string> args, int close_in_child = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (close_in_child >= 0) ::close(close_in_child);
    std::vector<char*> argv;
    static std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  return pid;
}

void BM_BareRoundTrip(benchmark::State& state) {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  pid_t child = spawn_self({"--serve-bare", std::to_string(fds[1])}, fds[0]);
  ::close(fds[1]);
  auto request = call_bytes();
  std::vector<std::uint8_t> answer(reply_bytes().size());
  for (auto _ : state) {
    write_exact(fds[0], request.data(), request.size());
    read_exact(fds[0], answer.data(), answer.size());
  }
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
}

void BM_TransportRoundTrip(benchmark::State& state) {
  const std::string kServiceName = next_service_name();
  pid_t child = spawn_self({"--serve-xpc", kServiceName});
  asio::io_context io;
  std::shared_ptr<xpc::Connection> connection;
  // Wait for the service to bind.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (auto path = xpc::socketPathForService(kServiceName); path && std::filesystem::exists(*path)) break;
    ::usleep(10000);
  }
  connection = xpc::Connection::withMachServiceName(kServiceName, io.get_executor());
  connection->setCodeSigningRequirement(xpc::testing::testRequirement());
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(xpc::testing::echoProtocol()));
  connection->resume();
  auto proxy = connection->remoteObjectProxyWithErrorHandler([&](const xpc::Error& e) {
    state.SkipWithError(e.localizedDescription.c_str());
  });
  auto round_trip = [&] {
    bool done = false;
    proxy->send(xpc::testing::kEcho, {std::optional<std::string>(kPayload)}, [&](std::vector<xpc::Value>) { done = true; });
    while (!done) io.run_one();
  };
  round_trip();  // connect and admission outside the timing
  for (auto _ : state) round_trip();
  connection->invalidate();
  io.run_for(std::chrono::milliseconds(50));
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
}

BENCHMARK(BM_BareRoundTrip)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_TransportRoundTrip)->Iterations(20000)->UseRealTime();

int serve_bare(int fd) {
  auto request_size = call_bytes().size();
  auto answer = reply_bytes();
  std::vector<std::uint8_t> request(request_size);
  while (read_exact(fd, request.data(), request.size())) {
    if (!write_exact(fd, answer.data(), answer.size())) break;
  }
  return 0;
}

int serve_xpc(const std::string& name) {
  auto service = xpc::testing::TestService::start(name, true, xpc::testing::testRequirement());
  ::pause();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The peer processes inherit the parent's private runtime directory through the environment.
  if (argc == 3 && std::strcmp(argv[1], "--serve-bare") == 0) return serve_bare(std::atoi(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--serve-xpc") == 0) return serve_xpc(argv[2]);
  xpc::testing::usePrivateRuntimeDirectory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
