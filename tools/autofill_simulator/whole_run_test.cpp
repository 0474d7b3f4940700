// Whole runs: kelto-autofill-sim starting KeltoAutoFill with a request, the extension asking the
// real KeltoXPCService and kelto-reference-host. Each run has its own runtime directory and user
// defaults in the test's scratch folder; a table of request files and vaults against first
// lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Core/service_identity.h"
#include "KeltoXPCService/test_processes.h"

namespace {

namespace fs = std::filesystem;
using kelto_service::testing::Process;
using kelto_service::testing::SpawnOptions;
using json = nlohmann::json;

const fs::path kRequests = fs::path(KELTO_SOURCE_DIR) / "tools/autofill_simulator/requests";
const fs::path kTestdata = fs::path(KELTO_SOURCE_DIR) / "tools/autofill_simulator/testdata";

// The demo vault with some of its flags changed.
std::string vaultWith(const fs::path& folder, const std::string& name, json flags) {
  // update works on the top-level members alone: a key in flags replaces the demo vault's value or
  // is added, and the rest, the items included, stays as it was.
  std::ifstream in(KELTO_DEMO_VAULT);
  auto vault = json::parse(in);
  vault.update(flags);
  auto path = folder / (name + ".json");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a host is given its path.
  std::ofstream(path) << vault.dump();
  return path.string();
}

// What one simulator run left behind. A status of -1 means that no exit status came within the
// time limit.
struct Ran {
  std::vector<std::string> lines;  // standard output
  int status = -1;
  std::string log;  // standard error: the simulator's and the extension's
};

// One relay (or none) and the runs against it, in a scratch folder of their own. The runtime
// directory sits in /tmp: a socket's path holds at most 108 bytes.
class Relay {
 public:
  // The process id keeps test programs running side by side apart, and the name keeps the relays
  // of one program apart. Two live relays must not share a name, since the second would delete the
  // first one's folder here.
  explicit Relay(const std::string& name)
      : scratch_(fs::path("/tmp") / ("kelto-runs-" + std::to_string(::getpid())) / name),
        runtime_(scratch_ / "run"),
        config_(scratch_ / "config") {
    fs::remove_all(scratch_);
    fs::create_directories(runtime_);
    fs::create_directories(config_);
    // The mode is set explicitly because create_directories leaves it to the umask; only the owner
    // may enter the directory that holds the socket.
    fs::permissions(runtime_, fs::perms::owner_all);
    // The service, the host and each simulator run get this same map, which is how they come to
    // share one runtime directory and one configuration.
    env_ = {{"KELTO_RUNTIME_DIR", runtime_.string()}, {"XDG_CONFIG_HOME", config_.string()}, {"KELTO_LOG", "stderr"}};
  }
  // Both processes go before the folder, which holds their socket and logs. After a failure the
  // folder stays for reading; HasFailure looks at the whole current test, so in the table an
  // earlier failed case also keeps the folders of the cases after it.
  ~Relay() {
    host_.reset();
    service_.reset();
    if (!::testing::Test::HasFailure()) fs::remove_all(scratch_);
  }

  // The service comes first because the host has to register with it. The function returns void,
  // as ASSERT_TRUE requires, and a failed assertion leaves only this function: the caller goes on.
  void start(const std::string& vault) {
    auto socket = runtime_ / std::string(Core::kXPCServiceName);
    service_ = std::make_unique<Process>(KELTO_SERVICE, std::vector<std::string>{}, scratch_ / "service.log",
                                         SpawnOptions{env_, {}, {}});
    // Polls for the socket file for about two seconds, 400 times 5 ms. Running out of time is not
    // reported here; it is the host's registration line that decides whether the start worked.
    for (int i = 0; i < 400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host_ = std::make_unique<Process>(KELTO_REFERENCE_HOST, std::vector<std::string>{"--vault", vault},
                                      scratch_ / "host.log", SpawnOptions{env_, {}, {}});
    ASSERT_TRUE(host_->waitForOutput("host: registered")) << host_->output();
  }

  // Runs the simulator once and waits for it. It also works without a call to start, and then the
  // simulator finds an empty runtime directory. A shell is used so that standard output and
  // standard error land in two separate files.
  Ran simulate(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--extension", KELTO_EXTENSION});
    // The counter goes up here and is only read on the next line, so the order matters: the first
    // run writes run-1.out and run-1.log.
    const auto out = scratch_ / ("run-" + std::to_string(++runs_) + ".out");
    const auto err = scratch_ / ("run-" + std::to_string(runs_) + ".log");
    // With exec the shell is replaced by the simulator, so the process waited for, and its exit
    // status, are the simulator's own.
    std::string command = "exec ";
    for (const auto& a : std::vector<std::string>{KELTO_SIMULATOR}) command += quoted(a);
    for (const auto& a : arguments) command += " " + quoted(a);
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
    Process p("/bin/sh", {"-c", command}, scratch_ / "sh.log", SpawnOptions{env_, {}, {}});
    Ran ran;
    // A run that gives no status in 60 seconds becomes -1, which fails a comparison with 0.
    ran.status = p.wait(std::chrono::seconds(60)).value_or(-1);
    std::ifstream lines(out);
    for (std::string line; std::getline(lines, line);) ran.lines.push_back(line);
    std::ifstream log(err);
    ran.log.assign(std::istreambuf_iterator<char>(log), {});
    return ran;
  }

  const fs::path& scratch() const { return scratch_; }
  std::string hostSaw() const { return host_ ? host_->output() : ""; }

 private:
  // Quotes a word for the shell. Inside single quotes only the single quote itself is special, so
  // it is written as: close, escaped quote, reopen. For example it's becomes 'it'\''s'.
  static std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  // scratch_ must stay declared first, because runtime_ and config_ are initialised from it and
  // members are initialised in the order of declaration.
  fs::path scratch_, runtime_, config_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Process> service_, host_;
  int runs_ = 0;
};

std::string first(const Ran& r) { return r.lines.empty() ? "(nothing)" : r.lines.front(); }

// The space at the end matters because these are compared as prefixes: without it, the one for
// code 1 would also match code 100.
const std::string kCancelled0 = "cancelled: ASExtensionErrorDomain 0 ";
const std::string kCancelled1 = "cancelled: ASExtensionErrorDomain 1 ";
const std::string kCancelled100 = "cancelled: ASExtensionErrorDomain 100 ";

TEST(WholeRuns, RequestFilesAndVaultsAgainstFirstLines) {
  struct Case {
    const char* name;
    const char* vault;  // "demo", "locked", "disabled", "declines", or none: no service at all
    std::vector<std::string> arguments;
    std::string first;  // the start of the first line
  };
  auto request = [](const char* file) { return (kRequests / file).string(); };
  auto testdata = [](const char* file) { return (kTestdata / file).string(); };
  const Case kCases[] = {
      {"a password without interaction", "demo", {request("password.json")},
       R"(completed: password for "ada@example.com", 28 characters)"},
      {"a one-time code without interaction", "demo", {request("one-time-code.json")}, "completed: oneTimeCode, 6 digits"},
      {"an unknown record identifier", "demo", {request("unknown-item.json")}, kCancelled100},
      {"no record identifier", "demo", {testdata("missing-record.json")}, kCancelled100},
      {"a locked vault, without interaction", "locked", {request("password.json")}, kCancelled100},
      {"no service, without interaction", nullptr, {request("password.json")}, kCancelled100},
      {"a passkey on macOS 14, without interaction", "demo",
       {"--os-version", "14", testdata("passkey-assertion-any.json")}, kCancelled100},
      {"a locked vault, with interaction: the host status, Close", "locked",
       {"--ui-actions", testdata("close-when-locked.script"), testdata("password-interactive.json")}, kCancelled1},
      {"no service, with interaction: the host status, Close", nullptr,
       {"--ui-actions", testdata("close-when-not-running.script"), testdata("password-interactive.json")}, kCancelled1},
      {"a registration the host declines", "declines",
       {"--ui-actions", request("register-on-shop.script"), request("passkey-registration.json")}, kCancelled0},
      {"a registration with passkeys disabled: the alert, Cancel", "disabled",
       {"--ui-actions", testdata("cancel.script"), request("passkey-registration.json")}, kCancelled1},
      {"a one-time-code list", "demo", {testdata("one-time-code-list.json")}, kCancelled0},
      {"the configuration, closed", "demo", {"--ui-actions", testdata("done.script"), request("configuration.json")},
       kCancelled1},
      {"a failing step without a window", "demo", {"--no-window", testdata("unknown-item-interactive.json")}, kCancelled1},
  };
  // The index names the scratch folder, as the case names are sentences with spaces and commas and
  // would lengthen the socket's path.
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Relay relay("case-" + std::to_string(index++));
    // Each case has a fresh relay, so nothing carries over from the one before. With a null vault
    // start is not called, and neither service nor host runs.
    if (c.vault) {
      // The changed vaults are written into the relay's scratch folder, so the relay has to exist
      // first. A name other than the first three falls through to the vault that declines new
      // passkeys.
      const std::string vault = std::string(c.vault) == "demo"     ? std::string(KELTO_DEMO_VAULT)
                                : std::string(c.vault) == "locked" ? vaultWith(relay.scratch(), "locked", {{"unlocked", false}})
                                : std::string(c.vault) == "disabled"
                                    ? vaultWith(relay.scratch(), "disabled", {{"passkeysDisabled", true}})
                                    : vaultWith(relay.scratch(), "declines", {{"acceptCreatedPasskeys", false}});
      relay.start(vault);
    }
    auto ran = relay.simulate(c.arguments);
    // A cancelled request is still a successful run: status 0 is expected for cancellations and
    // completions alike, with exactly one line of output.
    EXPECT_TRUE(first(ran).starts_with(c.first)) << first(ran) << "\n" << ran.log;
    EXPECT_EQ(ran.status, 0) << ran.log;
    EXPECT_EQ(ran.lines.size(), 1u) << ran.log;
  }
}

// One relay serves the three runs, because the passkey registered in the first must still be in
// the host's vault when the second and third sign with it.
TEST(WholeRuns, ARegisteredPasskeySignsThroughTheListAndWithoutInteraction) {
  Relay relay("passkey");
  relay.start(KELTO_DEMO_VAULT);
  // With --json a second line follows the summary, and the credential's identifier is read from
  // it.
  auto registration = relay.simulate({"--json", "--ui-actions", (kRequests / "register-on-shop.script").string(),
                                      (kRequests / "passkey-registration.json").string()});
  ASSERT_TRUE(first(registration).starts_with("completed: passkeyRegistration for shop.example.org, credential "))
      << first(registration) << "\n" << registration.log;
  // This has to be an ASSERT: lines[1] is read below and would be out of range if the JSON line
  // were absent.
  ASSERT_EQ(registration.lines.size(), 2u);
  EXPECT_TRUE(first(registration).ends_with(", PRF supported"));
  const auto credential = json::parse(registration.lines[1])["completion"]["credential"]["credentialID"].get<std::string>();
  EXPECT_NE(relay.hostSaw().find("passkey created for shop.example.org in share-personal::item-shop, answering handled"),
            std::string::npos)
      << relay.hostSaw();
  // The list was shown headless, the choice made on it.
  EXPECT_NE(registration.log.find("Alert \"Create passkey\""), std::string::npos) << registration.log;

  // Compared as a whole line, not as a prefix, so both signing runs must name the credential just
  // registered and report PRF results.
  const std::string signs = "completed: passkeyAssertion for shop.example.org, credential " + credential + ", with PRF results";
  auto list = relay.simulate({"--ui-actions", (kRequests / "choose-shop.script").string(),
                              (kRequests / "passkey-assertion-list.json").string()});
  EXPECT_EQ(first(list), signs) << list.log;

  // This request is written here and not kept among the request files because the credential's
  // identifier is known only after the registration above.
  std::ofstream(relay.scratch() / "assertion.json")
      << json{{"entry", "provideCredentialWithoutUserInteractionForRequest:"},
              {"request",
               {{"passkeyAssertion",
                 {{"relyingPartyIdentifier", "shop.example.org"},
                  {"userName", "ada.lovelace"},
                  {"credentialID", credential},
                  {"recordIdentifier", "share-personal::item-shop"},
                  {"clientData", {{"challenge", "c2lnbi1pbi1hZ2Fpbg"}, {"origin", "https://shop.example.org"}}},
                  {"extensionInput", {{"prf", {{"eval", {{"first", "c2FsdC1vZi10aGUtc2l0ZQ"}}}}}}}}}}}}
             .dump();
  auto direct = relay.simulate({(relay.scratch() / "assertion.json").string()});
  EXPECT_EQ(first(direct), signs) << direct.log;
}

// The README's main job: each outcome line in its order, and a failing step reported with the
// programs' own lines.
TEST(WholeRuns, TheDemoShowsEachOutcomeAndStopsAtAFailingStep) {
  const auto scratch = fs::path("/tmp") / ("kelto-runs-" + std::to_string(::getpid())) / "demo";
  fs::create_directories(scratch);
  // Runs the demo script to its end, for two minutes at most, and returns its output with its
  // status, -1 if there was none.
  auto run = [&](const std::map<std::string, std::string>& env) {
    Process demo(KELTO_DEMO_SCRIPT, {}, scratch / "demo.log", SpawnOptions{env, {}, {}});
    const int status = demo.wait(std::chrono::seconds(120)).value_or(-1);
    return std::pair{demo.output(), status};
  };
  auto [out, status] = run({{"KELTO_LOG", "stderr"}});
  EXPECT_EQ(status, 0) << out;
  // Each search starts where the last match ended, so the lines must come in this order, though
  // others may stand between them. The ASSERT keeps a failed search from being used as the next
  // starting point.
  std::size_t at = 0;
  for (const std::string line : {"service    KeltoXPCService listening at ", "host       registered; vault unlocked",
                                 "    completed: password for \"ada@example.com\", 28 characters",
                                 "    completed: oneTimeCode, 6 digits",
                                 "    completed: passkeyRegistration for shop.example.org, credential ",
                                 "      Alert \"Create passkey\"",
                                 "    completed: passkeyAssertion for shop.example.org, credential ",
                                 "    cancelled: ASExtensionErrorDomain 100 ", "The host saw:",
                                 "  passkey created for shop.example.org in share-personal::item-shop, answering handled",
                                 "relayed requests leave no line by design"}) {
    const auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << out;
    at = found + line.size();
  }

  // A vault with a string where a boolean belongs, so that the host gives up before registering.
  std::ofstream(scratch / "bad.json") << R"({"unlocked": "yes", "items": []})";
  auto [bad, badStatus] = run({{"KELTO_DEMO_VAULT", (scratch / "bad.json").string()}});
  EXPECT_EQ(badStatus, 1) << bad;
  // The script's own message and the host's reason must both show, and the text checked last must
  // be absent: the script has to stop before it gets that far.
  EXPECT_NE(bad.find("kelto-demo: the reference host did not register with the service"), std::string::npos) << bad;
  EXPECT_NE(bad.find("unlocked: must be true or false, not a string"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("The system asks"), std::string::npos) << bad;
  if (!::testing::Test::HasFailure()) fs::remove_all(scratch);
}

}  // namespace
