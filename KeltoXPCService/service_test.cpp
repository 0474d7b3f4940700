// The service as a process, with real signed peers: the reference host (signed as the host),
// the test client (signed as the extension), and copies of the client signed otherwise.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::path(KELTO_TEST_SCRATCH) / (std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    fs::permissions(scratch_, fs::perms(0755));
    runtime_ = "/tmp/ks-" + std::to_string(::getpid());
    fs::remove_all(runtime_);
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
    for (int i = 0; i < 400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return service;
  }
  std::unique_ptr<Process> startHost(const std::string& vault = KELTO_DEMO_VAULT) {
    auto host = std::make_unique<Process>(KELTO_REFERENCE_HOST, std::vector<std::string>{"--vault", vault},
                                          scratch_ / "host.log", SpawnOptions{env_, {}, {}});
    EXPECT_TRUE(host->waitForOutput("host: registered")) << host->output();
    return host;
  }
  // Runs the test client (or a copy) with `args`; returns its output and its pid.
  std::pair<std::string, pid_t> client(std::vector<std::string> args, const fs::path& program = KELTO_TEST_CLIENT,
                                       SpawnOptions options = {}) {
    if (options.environment.empty()) options.environment = env_;
    Process p(program, std::move(args), scratch_ / ("client" + std::to_string(clients_++) + ".log"), options);
    EXPECT_TRUE(p.wait());
    return {p.output(), p.pid()};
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

  fs::path scratch_, runtime_;
  std::map<std::string, std::string> env_;
  int clients_ = 0;
};

TEST_F(ServiceTest, HostAndExtensionAreAdmittedAndNamedByRole) {
  auto service = startService();
  auto host = startHost();
  auto [out, pid] = client({"state"});
  EXPECT_EQ(out, "state: running=true unlocked=true passkeysDisabled=false\n");
  auto log = service->output();
  EXPECT_TRUE(contains(log, "Accepted XPC connection from " + kHost + " (pid " + std::to_string(host->pid()) + ")")) << log;
  EXPECT_TRUE(contains(log, "Accepted XPC connection from " + kExtension + " (pid " + std::to_string(pid) + ")")) << log;
}

TEST_F(ServiceTest, RequestsTravelThroughTheRelayToTheHostAndBack) {
  auto service = startService();
  auto host = startHost();
  auto [out, pid] = client({"items", "credentials", "share-personal::item-mail", "credentials", "share-work::missing",
                            "icon", "share-personal", "item-mail", "icon", "share-work", "item-wiki", "passkey", "S", "I",
                            "autofill", "share-personal", "item-mail", "https://mail.example.com"});
  EXPECT_TRUE(contains(out, "items: 3 logins: share-personal::item-mail \"Mail\"")) << out;
  EXPECT_TRUE(contains(out, "credentials share-personal::item-mail: password of 28 characters, one-time code yes")) << out;
  EXPECT_TRUE(contains(out, "credentials share-work::missing: none")) << out;
  EXPECT_TRUE(contains(out, "icon: 118 bytes\nicon: none")) << out;
  EXPECT_TRUE(contains(out, "passkey: handled=true")) << out;
  EXPECT_TRUE(host->waitForOutput("host: autofilled share-personal::item-mail on https://mail.example.com"))
      << host->output() << service->output();
  // No secret of the vault reaches any output.
  for (const auto& text : {out, host->output(), service->output()}) {
    for (const char* secret : {"correct horse battery staple", "JBSWY3DPEHPK3PXP", "ZGVtbyBwYXNza2V5", "c3RvcmVk"}) {
      EXPECT_FALSE(contains(text, secret)) << secret;
    }
  }

  // A host that declines created passkeys answers false.
  host.reset();
  std::ofstream(scratch_ / "declining.json") << R"({"acceptCreatedPasskeys": false, "items": []})";
  auto declining = startHost((scratch_ / "declining.json").string());
  EXPECT_EQ(client({"passkey", "S", "I"}).first, "passkey: handled=false\n");
}

TEST_F(ServiceTest, WithoutHostTheExtensionGetsNothingAtOnce) {
  auto service = startService();
  auto start = std::chrono::steady_clock::now();
  auto [out, pid] = client({"state", "items", "passkey", "S", "I"});
  EXPECT_EQ(out, "state: running=false unlocked=false passkeysDisabled=false\nitems: none\npasskey: handled=false\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(ServiceTest, PeersThatAreNotOursAreRefused) {
  auto service = startService();
  struct Case {
    const char* name;
    std::optional<std::string> identifier;
  };
  const Case kCases[] = {
      {"signed by the team with another identifier", kHost + ".other"},
      {"unsigned", std::nullopt},
  };
  int n = 0;
  for (const auto& c : kCases) {
    auto copy = clientCopy("client-copy-" + std::to_string(n++), c.identifier);
    auto [out, pid] = client({"state"}, copy);
    EXPECT_TRUE(out.starts_with("error 4099")) << c.name << ": " << out;
    EXPECT_TRUE(service->waitForOutput("Rejected XPC connection from unknown peer (pid " + std::to_string(pid) + ")"))
        << c.name << ": " << service->output();
  }
  EXPECT_TRUE(service->running());
}

TEST_F(ServiceTest, APeerOfAnotherUserIsRefused) {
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
  ASSERT_EQ(::listen(fd, 16), 0);
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  SpawnOptions activated{env_, {}, fd};
  auto service = std::make_unique<Process>(KELTO_SERVICE, std::vector<std::string>{}, scratch_ / "service.log", activated);
  ::close(fd);
  auto [out, pid] = client({"state"}, KELTO_TEST_CLIENT, SpawnOptions{{{"KELTO_RUNTIME_DIR", dir.string()}}, nobody->pw_uid, {}});
  EXPECT_TRUE(out.starts_with("error")) << out;
  EXPECT_TRUE(service->waitForOutput("Rejected XPC connection from unknown peer (pid " + std::to_string(pid) + ")"))
      << service->output();
  // The same client as our own user, through the activated socket: admitted.
  SpawnOptions own{{{"KELTO_RUNTIME_DIR", runtime_.string()}}, {}, {}};
  fs::create_directory(runtime_);
  ::chmod(runtime_.c_str(), 0700);
  fs::create_symlink(path, runtime_ / std::string(Core::kXPCServiceName));
  EXPECT_EQ(client({"state"}, KELTO_TEST_CLIENT, own).first, "state: running=false unlocked=false passkeysDisabled=false\n");
  service.reset();
  fs::remove_all(dir);
}

TEST_F(ServiceTest, EachRoleCallingTheOtherRolesMethodsIsCutOffOverTheWire) {
  auto service = startService();
  auto host = startHost();
  auto [out, pid] = client({"register"});
  EXPECT_TRUE(out.starts_with("error 4097")) << out;  // the connection ended; the reply never came
  EXPECT_TRUE(service->waitForOutput("Rejected registerHost(withReply:) from " + kExtension)) << service->output();
  auto as_host = clientCopy("client-as-host", kHost);
  auto [host_out, host_pid] = client({"state"}, as_host);
  EXPECT_TRUE(host_out.starts_with("error 4097")) << host_out;
  EXPECT_TRUE(service->waitForOutput("Rejected getHostState(withReply:) from " + kHost)) << service->output();
  // The registered host is untouched by either.
  EXPECT_EQ(client({"state"}).first, "state: running=true unlocked=true passkeysDisabled=false\n");
}

TEST_F(ServiceTest, AReplacedExecutableEndsTheServiceAtTheNextConnection) {
  auto copy = scratch_ / "KeltoXPCService";
  fs::copy_file(KELTO_SERVICE, copy);
  fs::permissions(copy, fs::perms(0755));
  auto service = startService(copy);
  EXPECT_TRUE(client({"state"}).first.starts_with("state:"));
  fs::copy_file(KELTO_SERVICE, copy.string() + ".new");
  fs::rename(copy.string() + ".new", copy);
  auto [out, pid] = client({"state"});
  EXPECT_TRUE(out.starts_with("error")) << out;
  EXPECT_EQ(service->wait(), 0);
  EXPECT_TRUE(contains(service->output(), "Executable replaced by another build, exiting")) << service->output();
}

TEST_F(ServiceTest, ADeletedExecutableLetsAcceptanceGoOn) {
  auto copy = scratch_ / "KeltoXPCService";
  fs::copy_file(KELTO_SERVICE, copy);
  fs::permissions(copy, fs::perms(0755));
  auto service = startService(copy);
  fs::remove(copy);
  auto [out, pid] = client({"state"});
  EXPECT_TRUE(out.starts_with("state: running=false")) << out;
  EXPECT_TRUE(service->running());
  EXPECT_TRUE(contains(service->output(), "Accepted XPC connection from " + kExtension + " (pid " + std::to_string(pid)));
}

}  // namespace
}  // namespace kelto_service
