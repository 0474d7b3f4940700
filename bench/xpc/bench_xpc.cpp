// Round trip of a call with reply (64-byte text argument and reply) between two processes over
// the transport, against a bare blocking write/read ping-pong of the same bytes between two
// processes. Last, the goal line: both sides set up once and timed in alternating rounds.
//
// The program re-executes itself as the peer process: "--serve-xpc <name>" or "--serve-bare <fd>".
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <cstring>
#include <string>

#include "bench/support/child_process.h"
#include "bench/support/fd_io.h"
#include "bench/support/report.h"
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

// This program in another role.
pid_t spawn_self(std::vector<std::string> args, const std::vector<int>& close_in_child = {}) {
  return benchsupport::spawn("/proc/self/exe", std::move(args), close_in_child);
}

// A blocking write/read ping-pong with a child process: the floor of the transport.
struct BarePeer {
  int fd = -1;
  pid_t child = -1;
  std::vector<std::uint8_t> request = call_bytes(), answer = std::vector<std::uint8_t>(reply_bytes().size());
  BarePeer() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    child = spawn_self({"--serve-bare", std::to_string(fds[1])}, {fds[0]});
    ::close(fds[1]);
    fd = fds[0];
  }
  ~BarePeer() {
    ::close(fd);
    ::waitpid(child, nullptr, 0);
  }
  void roundTrip() {
    write_exact(fd, request.data(), request.size());
    read_exact(fd, answer.data(), answer.size());
  }
};

// A call with reply to a child process serving the echo protocol, the service's signature
// pinned, connected and admitted before any timing.
struct TransportPeer {
  std::string name = next_service_name();
  pid_t child = spawn_self({"--serve-xpc", name});
  asio::io_context io;
  std::shared_ptr<xpc::Connection> connection;
  std::shared_ptr<xpc::RemoteProxy> proxy;
  std::string failure;
  TransportPeer() {
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (auto path = xpc::socketPathForService(name); path && std::filesystem::exists(*path)) break;
      ::usleep(10000);
    }
    connection = xpc::Connection::withMachServiceName(name, io.get_executor());
    connection->setCodeSigningRequirement(xpc::testing::testRequirement());
    connection->setRemoteObjectInterface(xpc::Interface::withProtocol(xpc::testing::echoProtocol()));
    connection->resume();
    proxy = connection->remoteObjectProxyWithErrorHandler([this](const xpc::Error& e) { failure = e.localizedDescription; });
    roundTrip();
  }
  ~TransportPeer() {
    connection->invalidate();
    io.run_for(std::chrono::milliseconds(50));
    benchsupport::stop(child);
  }
  void roundTrip() {
    bool done = false;
    proxy->send(xpc::testing::kEcho, {std::optional<std::string>(kPayload)}, [&](std::vector<xpc::Value>) { done = true; });
    while (!done && failure.empty()) io.run_one();
  }
};

void BM_BareRoundTrip(benchmark::State& state) {
  BarePeer peer;
  for (auto _ : state) peer.roundTrip();
}

void BM_TransportRoundTrip(benchmark::State& state) {
  TransportPeer peer;
  if (!peer.failure.empty()) state.SkipWithError(peer.failure.c_str());
  for (auto _ : state) peer.roundTrip();
}

// The goal: a transport round trip at most 1.5 times the bare ping-pong, both sides set up
// once and timed in alternating rounds; the figure is the median of the rounds' ratios.
void report_transport_goal() {
  constexpr int kPerRound = 2000, kRounds = 15;
  TransportPeer transport;
  BarePeer bare;
  if (!transport.failure.empty()) {
    std::printf("transport round trip: %s\n", transport.failure.c_str());
    return;
  }
  auto times = benchsupport::alternate({[&] {
                                          for (int i = 0; i < kPerRound; ++i) transport.roundTrip();
                                        },
                                        [&] {
                                          for (int i = 0; i < kPerRound; ++i) bare.roundTrip();
                                        }},
                                       kRounds);
  std::printf("transport round trip %.1f us, bare ping-pong %.1f us (medians of %d alternating rounds of %d)\n",
              benchsupport::median(times[0]) * 1e6 / kPerRound, benchsupport::median(times[1]) * 1e6 / kPerRound, kRounds,
              kPerRound);
  benchsupport::report_ratio("transport round trip / bare ping-pong", benchsupport::median(benchsupport::ratios(times[0], times[1])),
                             1.5);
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
  report_transport_goal();
  return 0;
}
