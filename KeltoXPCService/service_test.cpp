// The service as a process, with real signed peers: the reference host (signed as the host),
// the test client (signed as the extension), and copies of the client signed otherwise.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "Core/service_identity.h"
#include "KeltoXPCService/test_processes.h"
#include "platform/security/code_signing.h"
#include "platform/xpc/runtime_directory.h"

namespace kelto_service {
namespace {

namespace fs = std::filesystem;
using testing::Process;
using testing::SpawnOptions;

const std::string kHost(Core::kBaseIdentifier);
const std::string kExtension(Core::kAutoFillExtensionIdentifier);

// Runs the real service, host and client programs as separate processes. SetUp gives each test an
// empty scratch directory for logs and program copies and an empty runtime directory for the
// socket; the helpers start processes in that environment, and the tests judge by exit status and
// captured output. Process objects are locals of the test body, so they are gone before TearDown
// removes the directories.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::path(KELTO_TEST_SCRATCH) / (std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    fs::permissions(scratch_, fs::perms(0755));
    // A Unix socket path has to fit in sun_path, 108 bytes on Linux, and a short name under /tmp
    // leaves room for the service name behind it.
    runtime_ = "/tmp/ks-" + std::to_string(::getpid());
    fs::remove_all(runtime_);
    // KELTO_LOG=stderr brings the service's log into the output that Process captures, where the
    // admission checks look for it.
    env_ = {{"KELTO_RUNTIME_DIR", runtime_.string()}, {"KELTO_LOG", "stderr"}};
  }
  void TearDown() override {
    fs::remove_all(runtime_);
    fs::remove_all(scratch_);
  }

  std::unique_ptr<Process> startService(const fs::path& program = KELTO_SERVICE, SpawnOptions options = {}) {
    if (options.environment.empty()) options.environment = env_;
    auto service = std::make_unique<Process>(program, std::vector<std::string>{}, scratch_ / "service.log", options);
    auto socket = runtime_ / std::string(Core::kXPCServiceName);
    // Waits up to 400 times 5 ms, about 2 s, for the socket file. Nothing fails here when it stays
    // away; the checks of the test that follow then report it.
    for (int i = 0; i < 400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return service;
  }
  std::unique_ptr<Process> startHost(const std::string& vault = KELTO_DEMO_VAULT) {
    auto host = std::make_unique<Process>(KELTO_REFERENCE_HOST, std::vector<std::string>{"--vault", vault},
                                          scratch_ / "host.log", SpawnOptions{env_, {}, {}});
    // Requests sent before registration would be answered as if there were no host, so the wait
    // comes before the host is handed to the test.
    EXPECT_TRUE(host->waitForOutput("host: registered")) << host->output();
    return host;
  }
  struct Run {
    std::string out;  // stdout and stderr
    pid_t pid;
    int status;  // 128 + the signal for a program killed by one
  };
  // Runs the test client (or another program) with `args` to its end.
  Run client(std::vector<std::string> args, const fs::path& program = KELTO_TEST_CLIENT, SpawnOptions options = {}) {
    if (options.environment.empty()) options.environment = env_;
    // The counter gives each run a log file of its own, so one client's output is not mixed with
    // another's in the same test.
    Process p(program, std::move(args), scratch_ / ("client" + std::to_string(clients_++) + ".log"), options);
    auto status = p.wait();
    EXPECT_TRUE(status) << program << " did not end";
    return {p.output(), p.pid(), status.value_or(-1)};
  }
  // A copy of the test client, signed by the build's key with `identifier` (or unsigned).
  fs::path clientCopy(const std::string& name, std::optional<std::string> identifier) {
    auto path = scratch_ / name;
    fs::copy_file(KELTO_TEST_CLIENT, path);
    fs::permissions(path, fs::perms(0755));
    if (!identifier) {
      EXPECT_TRUE(security::strip_signature(path).has_value());
      return path;
    }
    // The copy gets the team, certificate fields and key of the build, and the identifier is the
    // one part the caller chooses, so admission or refusal of a signed copy turns on the
    // identifier.
    security::CodeIdentity id;
    id.identifier = *identifier;
    id.teamIdentifier = std::string(Core::kDeveloperTeamIdentifier);
    id.entitlements["com.apple.application-identifier"] = id.teamIdentifier + "." + *identifier;
    id.certificateFields = {std::string(security::kDistributionIntermediateField), std::string(security::kDistributionLeafField)};
    auto key = security::load_signing_key(KELTO_SIGNING_KEY_FILE);
    EXPECT_TRUE(key.has_value());
    EXPECT_TRUE(security::sign_executable(path, id, *key).has_value());
    return path;
  }
  static bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
  }
  // A program on PATH, or nothing.
  static std::optional<fs::path> tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // With "/usr/bin:/bin", 13 characters, the first pass takes 0 to 8 and the second 9 to 13;
    // start then becomes 14 and the loop ends. The test is <= rather than < so that an empty entry
    // after a last colon is tried too, which on PATH means the working directory.
    for (std::size_t start = 0; start <= dirs.size();) {
      auto end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::nullopt;
  }
  fs::path socketPath() const { return runtime_ / std::string(Core::kXPCServiceName); }
  // `service` started by systemd-socket-activate on the first connection to its socket.
  std::unique_ptr<Process> activate(const fs::path& activate_tool, const fs::path& service = KELTO_SERVICE) {
    // The directory has to exist before the tool binds the socket in it; the service is not
    // running yet and cannot create it.
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    // systemd-socket-activate hands the launched program only a small part of its own environment,
    // so -E passes the log setting on. The service receives its socket as an inherited descriptor.
    auto p = std::make_unique<Process>(activate_tool,
                                       std::vector<std::string>{"-l", socketPath().string(), "-E", "KELTO_LOG=stderr",
                                                                service.string()},
                                       scratch_ / "service.log", SpawnOptions{env_, {}, {}});
    // Looks for the file instead of connecting, because a connection would already start the
    // service.
    for (int i = 0; i < 400 && !fs::exists(socketPath()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return p;
  }

  fs::path scratch_, runtime_;
  std::map<std::string, std::string> env_;
  int clients_ = 0;
};

TEST_F(ServiceTest, HostAndExtensionAreAdmittedAndNamedByRole) {
  auto service = startService();
  auto host = startHost();
  auto [out, pid, status] = client({"state"});
  EXPECT_EQ(out, "state: running=true unlocked=true passkeysDisabled=false\n");
  auto log = service->output();
  // The pid in each log line ties the role to one particular process, so swapped roles would be
  // noticed. The state line above shows that the host's unlocked flag has reached the service.
  EXPECT_TRUE(contains(log, "Accepted XPC connection from " + kHost + " (pid " + std::to_string(host->pid()) + ")")) << log;
  EXPECT_TRUE(contains(log, "Accepted XPC connection from " + kExtension + " (pid " + std::to_string(pid) + ")")) << log;
}

TEST_F(ServiceTest, RequestsTravelThroughTheRelayToTheHostAndBack) {
  auto service = startService();
  auto host = startHost();
  // One client process runs seven commands in the order given, and its output lines come in that
  // order too; the two icon results can therefore be matched as neighbours.
  auto [out, pid, status] = client({"items", "credentials", "share-personal::item-mail", "credentials", "share-work::missing",
                            "icon", "share-personal", "item-mail", "icon", "share-work", "item-wiki", "passkey", "S", "I",
                            "autofill", "share-personal", "item-mail", "https://mail.example.com"});
  EXPECT_TRUE(contains(out, "items: 3 logins: share-personal::item-mail \"Mail\"")) << out;
  // The client prints the password's length and not its text; 28 is the length of the first string
  // in the list of secrets below, counting its three spaces.
  EXPECT_TRUE(contains(out, "credentials share-personal::item-mail: password of 28 characters, one-time code yes")) << out;
  EXPECT_TRUE(contains(out, "credentials share-work::missing: none")) << out;
  EXPECT_TRUE(contains(out, "icon: 118 bytes\nicon: none")) << out;
  EXPECT_TRUE(contains(out, "passkey: handled=true")) << out;
  EXPECT_TRUE(host->waitForOutput("host: autofilled share-personal::item-mail on https://mail.example.com"))
      << host->output() << service->output();
  // No secret of the vault reaches any output.
  for (const auto& text : {out, host->output(), service->output()}) {
    for (const char* secret : {"correct horse battery staple", "JBFHX9CSUMMI2IFV", "ZGYitlLvMNCap8T1", "c3RvcmVk"}) {
      EXPECT_FALSE(contains(text, secret)) << secret;
    }
  }

  // A host that declines created passkeys answers false.
  host.reset();
  std::ofstream(scratch_ / "declining.json") << R"({"acceptCreatedPasskeys": false, "items": []})";
  auto declining = startHost((scratch_ / "declining.json").string());
  // With no host the answer would be handled=false as well, so it is startHost's wait for the
  // registration that makes this line show the host's own refusal.
  EXPECT_EQ(client({"passkey", "S", "I"}).out, "passkey: handled=false\n");
}

TEST_F(ServiceTest, WithoutHostTheExtensionGetsNothingAtOnce) {
  auto service = startService();
  auto start = std::chrono::steady_clock::now();
  auto [out, pid, status] = client({"state", "items", "passkey", "S", "I"});
  EXPECT_EQ(out, "state: running=false unlocked=false passkeysDisabled=false\nitems: none\npasskey: handled=false\n");
  // The reply timeout is 5 s, so a bound of 4 s shows that neither items nor passkey was stored to
  // wait for a host.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(ServiceTest, PeersThatAreNotOursAreRefused) {
  auto service = startService();
  struct Case {
    const char* name;
    std::optional<std::string> identifier;
  };
  // The first copy is signed by the team, with an identifier that merely starts like the host's,
  // so a prefix comparison would let it in. The second has no signature to check at all.
  const Case kCases[] = {
      {"signed by the team with another identifier", kHost + ".other"},
      {"unsigned", std::nullopt},
  };
  int n = 0;
  for (const auto& c : kCases) {
    auto copy = clientCopy("client-copy-" + std::to_string(n++), c.identifier);
    auto [out, pid, status] = client({"state"}, copy);
    // 4099 is the code for an invalid connection (NSXPCConnectionInvalid): the service refused
    // before resuming it. A connection cut off after acceptance gives 4097 instead.
    EXPECT_TRUE(out.starts_with("error 4099")) << c.name << ": " << out;
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_TRUE(contains(out, "refused the connection (error 4099): signed by another build's key?")) << out;
    EXPECT_TRUE(service->waitForOutput("Rejected XPC connection from unknown peer (pid " + std::to_string(pid) + ")"))
        << c.name << ": " << service->output();
  }
  EXPECT_TRUE(service->running());
}

TEST_F(ServiceTest, APeerOfAnotherUserIsRefused) {
  // getpwnam returns a pointer to static storage, so no other passwd lookup may come before the
  // last use of nobody below. Without root the test cannot start a process as another user.
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (!nobody) GTEST_SKIP() << "needs root and the user nobody to run a peer as another user; skipped";
  // The launcher's socket (socket activation) lies in a directory of nobody's, so that the
  // client, running as nobody, can reach the service, which runs as root.
  fs::path dir = "/tmp/ks-nobody-" + std::to_string(::getpid());
  fs::remove_all(dir);
  fs::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ::chmod(dir.c_str(), 0700);
  auto path = dir / std::string(Core::kXPCServiceName);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening before the service starts lets a client connect at once: connections wait in the
  // backlog until the service accepts them.
  ASSERT_EQ(::listen(fd, 16), 0);
  // Connecting to a Unix socket on Linux needs write permission on its file, which root created;
  // the user nobody gets it by owning the file.
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  SpawnOptions activated{env_, {}, fd};
  auto service = std::make_unique<Process>(KELTO_SERVICE, std::vector<std::string>{}, scratch_ / "service.log", activated);
  ::close(fd);
  // This is the properly signed client, so the user it runs as is what sets it apart from an
  // admitted peer.
  auto [out, pid, status] = client({"state"}, KELTO_TEST_CLIENT, SpawnOptions{{{"KELTO_RUNTIME_DIR", dir.string()}}, nobody->pw_uid, {}});
  EXPECT_TRUE(out.starts_with("error")) << out;
  EXPECT_TRUE(service->waitForOutput("Rejected XPC connection from unknown peer (pid " + std::to_string(pid) + ")"))
      << service->output();
  // The same client as our own user, through the activated socket: admitted.
  SpawnOptions own{{{"KELTO_RUNTIME_DIR", runtime_.string()}}, {}, {}};
  fs::create_directory(runtime_);
  ::chmod(runtime_.c_str(), 0700);
  // No service binds in runtime_ here. The link leads a client that looks there to the activated
  // socket.
  fs::create_symlink(path, runtime_ / std::string(Core::kXPCServiceName));
  EXPECT_EQ(client({"state"}, KELTO_TEST_CLIENT, own).out, "state: running=false unlocked=false passkeysDisabled=false\n");
  service.reset();
  fs::remove_all(dir);
}

TEST_F(ServiceTest, EachRoleCallingTheOtherRolesMethodsIsCutOffOverTheWire) {
  auto service = startService();
  auto host = startHost();
  // The extension is admitted first and cut off only when it calls a host method, hence 4097
  // rather than the 4099 of a refused connection.
  auto [out, pid, status] = client({"register"});
  EXPECT_TRUE(out.starts_with("error 4097")) << out;  // the connection ended; the reply never came
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(contains(out, "ended the connection (error 4097)")) << out;
  EXPECT_TRUE(service->waitForOutput("Rejected registerHost(withReply:) from " + kExtension)) << service->output();
  // This copy is admitted as the host but does not register. The service knows the registered host
  // by connection id, so the end of this connection leaves that registration and its state in
  // place.
  auto as_host = clientCopy("client-as-host", kHost);
  auto [host_out, host_pid, host_status] = client({"state"}, as_host);
  EXPECT_TRUE(host_out.starts_with("error 4097")) << host_out;
  EXPECT_TRUE(service->waitForOutput("Rejected getHostState(withReply:) from " + kHost)) << service->output();
  // The registered host is untouched by either.
  EXPECT_EQ(client({"state"}).out, "state: running=true unlocked=true passkeysDisabled=false\n");
}

TEST_F(ServiceTest, AReplacedExecutableEndsTheServiceAtTheNextConnection) {
  auto copy = scratch_ / "KeltoXPCService";
  fs::copy_file(KELTO_SERVICE, copy);
  fs::permissions(copy, fs::perms(0755));
  auto service = startService(copy);
  EXPECT_TRUE(client({"state"}).out.starts_with("state:"));
  // rename puts a new file, with a new inode, at the path in one step while the running process
  // keeps the old one. The bytes are the same as before: the service compares device and inode, so
  // an identical copy counts as another build too. Opening the running program for writing would
  // fail on Linux with ETXTBSY.
  fs::copy_file(KELTO_SERVICE, copy.string() + ".new");
  fs::rename(copy.string() + ".new", copy);
  auto [out, pid, status] = client({"state"});
  EXPECT_TRUE(out.starts_with("error")) << out;
  EXPECT_EQ(service->wait(), 0);
  EXPECT_TRUE(contains(service->output(), "Executable replaced by another build, exiting")) << service->output();
}

TEST_F(ServiceTest, ADeletedExecutableLetsAcceptanceGoOn) {
  auto copy = scratch_ / "KeltoXPCService";
  fs::copy_file(KELTO_SERVICE, copy);
  fs::permissions(copy, fs::perms(0755));
  auto service = startService(copy);
  // With the file gone stat fails and the current identity is empty, so the comparison with the
  // launched one is skipped.
  fs::remove(copy);
  auto [out, pid, status] = client({"state"});
  EXPECT_TRUE(out.starts_with("state: running=false")) << out;
  EXPECT_TRUE(service->running());
  EXPECT_TRUE(contains(service->output(), "Accepted XPC connection from " + kExtension + " (pid " + std::to_string(pid)));
}


TEST_F(ServiceTest, SocketActivationAdmitsTheConnectionThatStartedIt) {
  auto activate_tool = tool("systemd-socket-activate");
  if (!activate_tool) GTEST_SKIP() << "systemd-socket-activate (Debian package systemd) is not installed; skipped";
  // Each peer's connection is queued before the service runs (the activation starts it), so
  // its first message reaches a service that switched sender credentials on only then.
  enum class Peer { Host, Extension, Unsigned };
  struct Case {
    const char* name;
    Peer peer;
  };
  const Case kCases[] = {{"the host", Peer::Host}, {"the extension", Peer::Extension}, {"an unsigned peer", Peer::Unsigned}};
  auto unsigned_client = clientCopy("unsigned-client", std::nullopt);
  for (const auto& c : kCases) {
    auto service = activate(*activate_tool);
    if (c.peer == Peer::Host) {
      // The host's connection starts the service; the client that follows sees running=true only
      // if registration went through on that first connection.
      auto host = startHost();
      EXPECT_EQ(client({"state"}).out, "state: running=true unlocked=true passkeysDisabled=false\n") << c.name;
    } else if (c.peer == Peer::Extension) {
      auto [out, pid, status] = client({"state"});
      EXPECT_EQ(out, "state: running=false unlocked=false passkeysDisabled=false\n") << c.name;
      EXPECT_EQ(status, 0);
    } else {
      auto [out, pid, status] = client({"state"}, unsigned_client);
      EXPECT_EQ(status, 1) << c.name << ": " << out;
      EXPECT_TRUE(service->waitForOutput("Rejected XPC connection from unknown peer (pid " + std::to_string(pid) + ")"))
          << service->output();
    }
    EXPECT_FALSE(contains(service->output(), "without sender credentials")) << c.name << ": " << service->output();
    service.reset();
    // Clears the socket file, so that the next round's wait for it in activate cannot end on a
    // stale one.
    fs::remove_all(runtime_);
  }
}

TEST_F(ServiceTest, TheInstalledUnitsVerifyAndTheInstalledServiceAnswers) {
  auto activate_tool = tool("systemd-socket-activate");
  auto analyze = tool("systemd-analyze");
  if (!activate_tool || !analyze) GTEST_SKIP() << "systemd-socket-activate and systemd-analyze (Debian package systemd) are needed; skipped";
  auto prefix = scratch_ / "prefix";
  auto [install_out, install_pid, install_status] =
      client({"--install", KELTO_BUILD_DIR, "--prefix", prefix.string()}, KELTO_CMAKE_COMMAND);
  ASSERT_EQ(install_status, 0) << install_out;
  auto units = prefix / "lib/systemd/user";
  auto installed_service = prefix / "libexec/murvanekelto/KeltoXPCService";
  std::ifstream unit(units / "kelto-xpcservice.service");
  std::string text{std::istreambuf_iterator<char>(unit), std::istreambuf_iterator<char>()};
  // The newlines on both sides require the whole line to match, so a path with something behind
  // it, or one from the build tree, is not accepted.
  EXPECT_TRUE(contains(text, "\nExecStart=" + installed_service.string() + "\n")) << text;

  auto xdg = fs::path("/tmp/ks-xdg-" + std::to_string(::getpid()));
  fs::create_directories(xdg);
  ::chmod(xdg.c_str(), 0700);
  auto [verify_out, verify_pid, verify_status] =
      client({"verify", "--user", (units / "kelto-xpcservice.socket").string(), (units / "kelto-xpcservice.service").string()},
             *analyze, SpawnOptions{{{"XDG_RUNTIME_DIR", xdg.string()}}, {}, {}});
  fs::remove_all(xdg);
  EXPECT_EQ(verify_status, 0) << verify_out;
  EXPECT_FALSE(contains(verify_out, "not executable")) << verify_out;

  // The installed copies keep their signatures: the installed client admits the installed
  // service and is admitted by it.
  auto service = activate(*activate_tool, installed_service);
  auto [out, pid, status] = client({"state"}, prefix / "bin/kelto-test-client");
  EXPECT_EQ(out, "state: running=false unlocked=false passkeysDisabled=false\n");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(contains(service->output(), "Accepted XPC connection from " + kExtension)) << service->output();
}

TEST_F(ServiceTest, TheServiceStartsOnlyWhereItShouldAndCleansUpOnStop) {
  // Any argument: usage, status 2, nothing bound.
  auto [usage_out, usage_pid, usage_status] = client({"--help"}, KELTO_SERVICE);
  // Status 2 marks a wrong command line, status 1 a failure at run time.
  EXPECT_EQ(usage_status, 2);
  EXPECT_TRUE(usage_out.starts_with("usage: ")) << usage_out;
  EXPECT_FALSE(fs::exists(socketPath()));
  // A relative runtime directory would differ between working directories.
  auto [rel_out, rel_pid, rel_status] = client({}, KELTO_SERVICE, SpawnOptions{{{"KELTO_RUNTIME_DIR", "relative/dir"}}, {}, {}});
  EXPECT_EQ(rel_status, 1);
  EXPECT_TRUE(contains(rel_out, "KELTO_RUNTIME_DIR relative/dir is not an absolute path")) << rel_out;

  // A second service meets the first one's lock and never connects to it.
  auto service = startService();
  ASSERT_TRUE(fs::exists(socketPath()));
  auto [second_out, second_pid, second_status] = client({}, KELTO_SERVICE);
  EXPECT_EQ(second_status, 1);
  EXPECT_TRUE(contains(second_out, "a service already listens at " + socketPath().string())) << second_out;
  // If the second service had probed the socket by connecting, the first would have logged a peer
  // that has no role.
  EXPECT_FALSE(contains(service->output(), "Rejected")) << service->output();
  EXPECT_TRUE(client({"state"}).out.starts_with("state: running=false"));

  // SIGTERM: the socket file it bound goes with it.
  service->terminate();
  // Status 0 shows that the service handled the signal and stopped in order; death by SIGTERM
  // would be reported as 128 + 15 = 143.
  EXPECT_EQ(service->wait(), 0);
  EXPECT_FALSE(fs::exists(socketPath()));
}

TEST_F(ServiceTest, ToolsReportFailuresWithTheSocketAndAHint) {
  // No service at all.
  auto [out, pid, status] = client({"state", "items"});
  EXPECT_EQ(status, 1);
  // The first command fails and the second must not be run: its name would otherwise show up in
  // the output.
  EXPECT_EQ(out.find("items"), std::string::npos) << "ran on after a failure: " << out;
  EXPECT_TRUE(contains(out, "no service listens at " + socketPath().string() + " (error 4099): is KeltoXPCService running?"))
      << out;
  auto start = std::chrono::steady_clock::now();
  Process host(KELTO_REFERENCE_HOST, {"--vault", KELTO_DEMO_VAULT}, scratch_ / "host.log", SpawnOptions{env_, {}, {}});
  EXPECT_EQ(host.wait(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the host waited after a failed connection";
  EXPECT_TRUE(contains(host.output(), "cannot register: no service listens at " + socketPath().string())) << host.output();

  // A wrong command line is refused before any request.
  auto service = startService();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Every case starts with the valid command state. A client that ran commands while still reading
  // its arguments would print "state:" before it met the bad one, which is what the last check in
  // the loop looks for.
  const Case kCases[] = {
      {{"state", "bogus"}, "unknown command \"bogus\""},
      {{"state", "credentials", "no-separator"}, "unknown combined id \"no-separator\""},
      {{"state", "icon", "S"}, "icon: missing a share id and an item id"},
  };
  for (const auto& c : kCases) {
    auto [bad_out, bad_pid, bad_status] = client(c.args);
    EXPECT_EQ(bad_status, 2) << c.message;
    EXPECT_TRUE(contains(bad_out, c.message)) << bad_out;
    EXPECT_FALSE(contains(bad_out, "state:")) << "ran a request before checking: " << bad_out;
  }
  // Not even a connection was accepted, so the arguments were checked before the client turned to
  // the service.
  EXPECT_FALSE(contains(service->output(), "Accepted")) << service->output();
}

TEST_F(ServiceTest, TheHostSaysWhatItSentAndWhyItsConnectionEnded) {
  auto service = startService();
  // A locked vault answers no text, and says so.
  std::ofstream(scratch_ / "locked.json") << R"({"unlocked": false, "items": []})";
  auto locked = startHost((scratch_ / "locked.json").string());
  // With no host the client prints the same line, so the host's own message is what shows that the
  // request reached it and why no text came.
  EXPECT_EQ(client({"items"}).out, "items: none\n");
  EXPECT_TRUE(locked->waitForOutput("host: items requested, vault locked: answering no text")) << locked->output();
  // Stopped by a signal: status 0.
  locked->terminate();
  EXPECT_EQ(locked->wait(), 0);
  EXPECT_TRUE(contains(locked->output(), "stopped by a signal")) << locked->output();

  // An items text past the frame cap: the service cuts the host off, the waiting extension
  // gets no text, and the host says so and fails.
  std::ofstream(scratch_ / "empty.json") << R"({"items": []})";
  Process big(KELTO_REFERENCE_HOST, {"--vault", (scratch_ / "empty.json").string(), "--fixed-items-size", "17000000"},
              scratch_ / "big-host.log", SpawnOptions{env_, {}, {}});
  ASSERT_TRUE(big.waitForOutput("host: registered")) << big.output();
  // The client need not wait for the timeout: when the host's connection ends, the service
  // completes the waiting replies with no text.
  EXPECT_EQ(client({"items"}).out, "items: none\n");
  EXPECT_EQ(big.wait(), 1);
  EXPECT_TRUE(contains(big.output(), "the service ended the connection")) << big.output();
  EXPECT_TRUE(contains(service->output(), "frame too large")) << service->output();
}

TEST_F(ServiceTest, BadVaultFilesAreRefusedWithOneClearLine) {
  struct Case {
    const char* name;
    std::string contents;
    std::string message;  // after "<file>: "
  };
  const std::string login =
      R"({"shareId": "S", "itemId": "I", "title": "t", "emailOrUsername": "e", "hasTotp": false, "shared": false,
          "autofillUrls": [], "passkeys": [], "createTime": 1, "modifyTime": 2, "lastUseTime": 3})";
  // item is left without its closing brace so that a case can add members: the icon case appends
  // the icon member and closes the object there.
  const std::string item = R"({"login": )" + login + R"(, "credentials": {"password": "p", "totpUri": "", "passkeys": []})";
  // In the truncated case the opening {"items": [ has 11 characters and 40 more of item follow,
  // which makes the 51 bytes named in the message.
  const Case kCases[] = {
      {"unlocked as a string", R"({"unlocked": "yes", "items": []})", "unlocked: must be true or false, not a string"},
      {"passkeysDisabled as null", R"({"passkeysDisabled": null, "items": []})",
       "passkeysDisabled: must be true or false, not null"},
      {"acceptCreatedPasskeys as a number", R"({"acceptCreatedPasskeys": 1, "items": []})",
       "acceptCreatedPasskeys: must be true or false, not a number"},
      {"truncated", R"({"items": [)" + item.substr(0, 40), "not valid JSON at byte 51: syntax error while parsing object - unexpected end of input"},
      {"a login 100,000 arrays deep",
       R"({"items": [{"login": )" + std::string(100000, '[') + std::string(100000, ']') + "}]}",
       "nested more than 35 levels deep"},
      {"a number past what JSON numbers hold here", R"({"items": [1e999999]})",
       "not valid JSON: a number too large to read"},
      {"no items", R"({"unlocked": true})", "items: missing"},
      {"an icon that is not text", R"({"items": [)" + item + R"(, "icon": 5}]})", "items[0].icon: must be a string, not a number"},
      {"a login without a required key", R"({"items": [{"login": {}, "credentials": {}}]})",
       "items[0].login: keyNotFound"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    auto file = scratch_ / ("vault" + std::to_string(n++) + ".json");
    std::ofstream(file) << c.contents;
    auto [out, pid, status] = client({"--vault", file.string()}, KELTO_REFERENCE_HOST);
    // Input nested 100,000 deep can exhaust the stack of a recursive parser and end the program by
    // a signal, so status 1 shows that the depth limit was applied first.
    EXPECT_EQ(status, 1) << c.name << ": " << out;  // not killed by a signal (128 + n)
    EXPECT_TRUE(out.starts_with("kelto-reference-host: " + file.string() + ": " + c.message)) << c.name << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
  }
  auto [out, pid, status] = client({"--vault", KELTO_DEMO_VAULT, "--fixed-items-size", "-1"}, KELTO_REFERENCE_HOST);
  // A bad option value is a command line error, so the status is 2 and not the 1 of a bad vault
  // file.
  EXPECT_EQ(status, 2) << out;
  EXPECT_TRUE(contains(out, "--fixed-items-size: Value -1 not in range")) << out;
}

}  // namespace
}  // namespace kelto_service
