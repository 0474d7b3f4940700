// The relay on open connections: an items request from an extension-role client through
// KeltoXPCService to the reference host (which answers a fixed 10 KB text) and back, against
// a bare four-hop socket chain of three processes with the same bytes (client -> relay ->
// host -> relay -> client), and against a direct call with a 10 KB reply. Also: one request on
// a new connection (connect, admission, call), and throughput and the service's memory with 8
// concurrent clients. Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
// Last, the speed goal: the relayed request against the bare chain in alternating rounds, as
// one ratio line.
//
// The program re-executes itself for the bare chain ("--bare-relay <in> <out>",
// "--bare-host <fd>") and the direct service ("--direct <name>").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "Core/protocols.h"
#include "Core/service_identity.h"
#include "bench/support/child_process.h"
#include "bench/support/fd_io.h"
#include "bench/support/report.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

namespace {

constexpr std::size_t kItemsSize = 10 * 1024;
const std::string kItems(kItemsSize, 'x');
const std::string kRequestId = "9F0C1D2E-3A4B-4C5D-8E6F-708192A3B4C5";

using benchsupport::spawn;
using benchsupport::stop;
using benchsupport::read_exact;
using benchsupport::write_exact;

// The frames of one relayed items request, hop by hop.
std::vector<std::uint8_t> hop1() { return xpc::encode_frame(xpc::Call{1, "requestItemsWithReply:", {}}); }
std::vector<std::uint8_t> hop2() {
  return xpc::encode_frame(xpc::Call{0, "onItemsRequestedWithRequestId:", {std::optional<std::string>(kRequestId)}});
}
std::vector<std::uint8_t> hop3() {
  return xpc::encode_frame(xpc::Call{0, "deliverItemsWithRequestId:itemsJson:",
                                     {std::optional<std::string>(kRequestId), std::optional<std::string>(kItems)}});
}
std::vector<std::uint8_t> hop4() { return xpc::encode_frame(xpc::Reply{1, {std::optional<std::string>(kItems)}}); }

// The service and a registered reference host answering 10 KB, for the life of the program.
struct Relay {
  pid_t service = -1, host = -1;
  Relay() {
    (void)xpc::runtimeDirectory();  // creates the private directory
    std::ofstream(std::string(::getenv("KELTO_RUNTIME_DIR")) + "/empty-vault.json") << R"({"items": []})";
    service = spawn(KELTO_SERVICE, {});
    auto socket = *xpc::socketPathForService(Core::kXPCServiceName);
    for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) ::usleep(5000);
    host = spawn(KELTO_REFERENCE_HOST, {"--vault", std::string(::getenv("KELTO_RUNTIME_DIR")) + "/empty-vault.json",
                                         "--fixed-items-size", std::to_string(kItemsSize)},
                 {}, /*quiet=*/true);
  }
  ~Relay() {
    stop(host);
    stop(service);
  }
  long serviceMemoryKiB(const char* field) const {
    std::ifstream status("/proc/" + std::to_string(service) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with(field)) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
  }
};

Relay& relay() {
  static Relay r;
  return r;
}

// A client connection to the service, run by the calling thread's io_context.
struct Client {
  asio::io_context io;
  std::shared_ptr<xpc::Connection> connection;
  std::shared_ptr<Core::KeltoXPCServiceProtocol> service;
  bool failed = false;
  Client() {
    connection = xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName), io.get_executor());
    connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
    connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
    connection->resume();
    service = Core::asKeltoXPCServiceProtocol(connection->remoteObjectProxyWithErrorHandler([this](const xpc::Error&) {
      failed = true;
    }));
  }
  ~Client() {
    bool ended = false;
    connection->setInvalidationHandler([&] { ended = true; });
    connection->invalidate();
    while (!ended) io.run_one();
  }
  // One items request; the size of the answer (0 for none).
  std::size_t items() {
    bool done = false;
    std::size_t size = 0;
    service->requestItems([&](std::optional<std::string> t) {
      size = t ? t->size() : 0;
      done = true;
    });
    while (!done && !failed) io.run_one();
    return size;
  }
};

// Waits until the host has registered and answers.
bool warm_up_relay() {
  relay();
  for (int i = 0; i < 200; ++i) {
    Client c;
    if (c.items() == kItemsSize) return true;
    ::usleep(20000);
  }
  return false;
}
void warm_up(benchmark::State& state) {
  if (!warm_up_relay()) state.SkipWithError("the relay did not answer");
}

void BM_RelayItemsRequest(benchmark::State& state) {
  warm_up(state);
  Client client;
  client.items();
  for (auto _ : state) {
    if (client.items() != kItemsSize) state.SkipWithError("no answer");
  }
}

// Three processes passing the same bytes with blocking reads and writes: the floor of the relay.
struct BareChain {
  int client = -1;
  pid_t relay_pid = -1, host_pid = -1;
  std::vector<std::uint8_t> request = hop1(), answer = std::vector<std::uint8_t>(hop4().size());
  BareChain() {
    int a[2], b[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, a);  // client <-> relay
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, b);  // relay <-> host
    relay_pid = spawn("/proc/self/exe", {"--bare-relay", std::to_string(a[1]), std::to_string(b[0])}, {a[0], b[1]});
    host_pid = spawn("/proc/self/exe", {"--bare-host", std::to_string(b[1])}, {a[0], a[1], b[0]});
    ::close(a[1]);
    ::close(b[0]);
    ::close(b[1]);
    client = a[0];
  }
  ~BareChain() {
    ::close(client);
    ::waitpid(relay_pid, nullptr, 0);
    ::waitpid(host_pid, nullptr, 0);
  }
  void roundTrip() {
    write_exact(client, request.data(), request.size());
    read_exact(client, answer.data(), answer.size());
  }
};

void BM_BareFourHopChain(benchmark::State& state) {
  BareChain chain;
  for (auto _ : state) chain.roundTrip();
}

int bare_relay(int client, int host) {
  std::vector<std::uint8_t> in1(hop1().size()), in3(hop3().size());
  auto out2 = hop2(), out4 = hop4();
  while (read_exact(client, in1.data(), in1.size())) {
    write_exact(host, out2.data(), out2.size());
    read_exact(host, in3.data(), in3.size());
    write_exact(client, out4.data(), out4.size());
  }
  return 0;
}

int bare_host(int relay_fd) {
  std::vector<std::uint8_t> in2(hop2().size());
  auto out3 = hop3();
  while (read_exact(relay_fd, in2.data(), in2.size())) write_exact(relay_fd, out3.data(), out3.size());
  return 0;
}

// A direct service whose one method answers 10 KB.
const xpc::ProtocolDescriptor& directProtocol() {
  static const xpc::ProtocolDescriptor& p = *new xpc::ProtocolDescriptor{
      "Direct", {{"requestItemsWithReply:", "requestItems(withReply:)", {}, std::vector<xpc::ArgKind>{xpc::ArgKind::OptionalText}}}};
  return p;
}
class DirectService : public xpc::ExportedObject, public xpc::ListenerDelegate {
 public:
  void invoke(xpc::Invocation in) override { in.reply({std::optional<std::string>(kItems)}); }
  bool listenerShouldAcceptNewConnection(xpc::Listener&, const std::shared_ptr<xpc::Connection>& c) override {
    c->setExportedInterface(xpc::Interface::withProtocol(directProtocol()));
    c->setExportedObject(self.lock());
    c->resume();
    return true;
  }
  std::weak_ptr<DirectService> self;
};

int direct(const std::string& name) {
  auto service = std::make_shared<DirectService>();
  service->self = service;
  auto listener = *xpc::Listener::serviceListener(name);
  listener->setDelegate(service);
  listener->resume();
  ::pause();
  return 0;
}

void BM_DirectCallWithReply(benchmark::State& state) {
  static int run = 0;  // a fresh name per run: a stale socket of the last run must not be found
  std::string name = "com.example.bench-direct." + std::to_string(::getpid()) + "." + std::to_string(run++);
  pid_t child = spawn("/proc/self/exe", {"--direct", name});
  auto socket = *xpc::socketPathForService(name);
  for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) ::usleep(5000);
  asio::io_context io;
  auto connection = xpc::Connection::withMachServiceName(name, io.get_executor());
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(directProtocol()));
  connection->resume();
  auto proxy = connection->remoteObjectProxy();
  auto call = [&] {
    bool done = false;
    proxy->send(0, {}, [&](std::vector<xpc::Value>) { done = true; });
    while (!done) io.run_one();
  };
  call();
  for (auto _ : state) call();
  connection->invalidate();
  io.run_for(std::chrono::milliseconds(20));
  stop(child);
}

void BM_NewConnectionRequest(benchmark::State& state) {
  warm_up(state);
  for (auto _ : state) {
    Client client;
    if (client.items() != kItemsSize) state.SkipWithError("no answer");
  }
}

void BM_EightClientsThroughput(benchmark::State& state) {
  warm_up(state);
  constexpr int kClients = 8, kRequests = 500;
  for (auto _ : state) {
    std::atomic<long> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
      threads.emplace_back([&] {
        Client client;
        for (int i = 0; i < kRequests; ++i) answered += client.items() == kItemsSize;
      });
    }
    for (auto& t : threads) t.join();
    if (answered != kClients * kRequests) state.SkipWithError("requests went unanswered");
  }
  state.SetItemsProcessed(state.iterations() * kClients * kRequests);
  state.counters["service_rss_kib"] = static_cast<double>(relay().serviceMemoryKiB("VmRSS:"));
  state.counters["service_peak_rss_kib"] = static_cast<double>(relay().serviceMemoryKiB("VmHWM:"));
}

BENCHMARK(BM_RelayItemsRequest)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_BareFourHopChain)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_DirectCallWithReply)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_NewConnectionRequest)->Iterations(300)->UseRealTime();
BENCHMARK(BM_EightClientsThroughput)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The goal: an items request through the service at most 1.3 times the bare chain. Both sides
// stay set up and are timed in alternating rounds; the figure is the median of the rounds'
// ratios.
void report_relay_goal() {
  constexpr int kPerRound = 250, kRounds = 31;
  Client client;
  if (client.items() != kItemsSize) {
    std::printf("relay items request against the bare four-hop chain: the relay did not answer\n");
    return;
  }
  BareChain chain;
  bool failed = false;
  auto times = benchsupport::alternate(
      {[&] {
         for (int i = 0; i < kPerRound; ++i) failed |= client.items() != kItemsSize;
       },
       [&] {
         for (int i = 0; i < kPerRound; ++i) chain.roundTrip();
       }},
      kRounds);
  if (failed) std::printf("(some relayed requests went unanswered)\n");
  double relay_us = benchsupport::median(times[0]) * 1e6 / kPerRound;
  double bare_us = benchsupport::median(times[1]) * 1e6 / kPerRound;
  std::printf("relay items request %.1f us, bare four-hop chain %.1f us (medians of %d alternating rounds of %d)\n",
              relay_us, bare_us, kRounds, kPerRound);
  benchsupport::report_ratio("relay items request / bare four-hop chain",
                             benchsupport::median(benchsupport::ratios(times[0], times[1])), 1.3);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--bare-relay") == 0) return bare_relay(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--bare-host") == 0) return bare_host(std::atoi(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--direct") == 0) return direct(argv[2]);
  xpc::testing::usePrivateRuntimeDirectory();
  ::setenv("KELTO_LOG", "none", 1);  // the service's and the host's log lines are not measured
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  warm_up_relay();
  report_relay_goal();
  return 0;
}
