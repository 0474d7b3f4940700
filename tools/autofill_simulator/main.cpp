// kelto-autofill-sim: stands in for the system's AutoFill service. It starts an AutoFill
// extension (the build's KeltoAutoFill, or --extension PATH) as a process of its own with the
// system channel as descriptor 3, sends it the request of REQUEST.json, prints how the request
// ended, answers each completion handler, closes the channel and reaps the extension.
//
//   kelto-autofill-sim [--ui headless|terminal] [--ui-actions FILE] [--no-window]
//                      [--os-version 14|15] [--timeout S] [--handler true|false|never]
//                      [--json] [--webauthn-json] [--extension PATH] [--log FILE] REQUEST.json
//
// The first line on standard output is "completed: <kind> ..." (no secret: a password as its
// length, a code as its digit count), "cancelled: <domain> <code> (<description>)" or
// "fault: <what>". The extension's output goes to standard error (headless) or to the --log
// file (terminal). Exit status: 0 when the request ended exactly once; 1 for a wrong command
// line or request file; 2 for a fault (a second ending, the extension gone or the channel
// closed before an ending, no ending in time, an extension that failed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/authentication_services/system_channel.h"
#include "platform/authentication_services/system_channel_codec.h"
#include "tools/autofill_simulator/endings.h"
#include "tools/autofill_simulator/request_file.h"

extern char** environ;

namespace {

namespace AS = authentication_services;
using namespace std::chrono_literals;

// How long the extension has to leave once the channel is closed.
constexpr auto kReapLimit = 5s;

struct Options {
  std::string request;
  std::string extension = KELTO_AUTOFILL_EXTENSION;
  std::string ui = "headless";
  std::string actions;
  bool noWindow = false;
  std::string osVersion;
  std::optional<double> timeout;
  std::string handler = "true";
  bool json = false;
  bool webauthnJSON = false;
  std::string log = "KeltoAutoFill.log";
};

void complain(const std::string& line) { std::cerr << "kelto-autofill-sim: " << line << std::endl; }

// A descriptor moved above the standard three and 3, close-on-exec.
int above3(int fd) {
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

std::string exitText(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("was killed by signal ") + ::strsignal(WTERMSIG(status));
  return "ended";
}

class Extension {
 public:
  // Starts the extension; false (with `error`) when it could not be started.
  bool start(const Options& options, int channel, std::string& error) {
    std::vector<std::string> args{options.extension, "--system-channel", "3", "--ui", options.ui};
    if (!options.actions.empty()) args.insert(args.end(), {"--ui-actions", options.actions});
    if (options.noWindow) args.push_back("--no-window");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (!options.osVersion.empty() && std::string_view(*e).starts_with("KELTO_OS_VERSION=")) continue;
      env.emplace_back(*e);
    }
    if (!options.osVersion.empty()) env.push_back("KELTO_OS_VERSION=" + options.osVersion);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel, 3);
    int log = -1;
    if (options.ui == "terminal") {
      log = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (log < 0) {
        error = options.log + ": " + std::strerror(errno);
        posix_spawn_file_actions_destroy(&actions);
        return false;
      }
      posix_spawn_file_actions_adddup2(&actions, log, 1);
      posix_spawn_file_actions_adddup2(&actions, log, 2);
    } else {
      // Its output after ours: standard output stays the simulator's alone.
      posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, options.extension.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (log >= 0) ::close(log);
    if (rc != 0) {
      error = options.extension + ": " + std::strerror(rc);
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Waits up to `limit` for the extension to end; its wait status, or none. The process's
  // descriptor becomes readable when it ends, so the wait takes no longer than the process.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    if (status_ || pid_ < 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    std::optional<int> result;
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        result = status_ = status;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
      } else {
        std::this_thread::sleep_for(std::min(left, 10ms));
      }
    }
    if (pidfd >= 0) ::close(pidfd);
    return result;
  }

  // Ends it: SIGTERM, then SIGKILL when it has not gone within 2 s.
  void terminate() {
    if (status_ || pid_ < 0) return;
    terminated_ = true;
    ::kill(pid_, SIGTERM);
    if (!wait(2s)) {
      ::kill(pid_, SIGKILL);
      wait(5s);
    }
  }
  bool terminated() const { return terminated_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool terminated_ = false;
};

class Simulator {
 public:
  Simulator(const Options& options, autofill_simulator::RequestFile request)
      : options_(options), request_(std::move(request)), timer_(io_) {}

  int run() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      return fault(std::string("no channel: ") + std::strerror(errno));
    }
    const int ours = above3(pair[0]);
    const int theirs = above3(pair[1]);
    std::string error;
    const bool started = extension_.start(options_, theirs, error);
    ::close(theirs);
    if (!started) {
      ::close(ours);
      return fault("the extension could not be started: " + error);
    }
    // The terminal is the extension's until it leaves: what we say waits until then.
    hold_ = options_.ui == "terminal";
    channel_ = AS::SystemChannel::adopt(io_.get_executor(), ours);
    channel_->start([this](std::string line) { onLine(std::move(line)); },
                    [this](std::optional<std::string> fault) { onEnd(std::move(fault)); });
    if (!channel_->send(request_.line)) {
      // Gone before it read the request: the end of the channel tells how.
      channel_->shutdownSending();
    }
    if (options_.timeout) {
      timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(*options_.timeout)));
      timer_.async_wait([this](const std::error_code& e) {
        if (!e && endings_ == 0) timedOut();
      });
    }
    io_.run();
    return finish();
  }

 private:
  void onLine(std::string line) {
    auto message = AS::decodeMessageFromExtension(line);
    if (!message) {
      print("fault: the extension sent a message that does not decode: " + message.error().message());
      fault_ = true;
      stop(true);
      return;
    }
    ++endings_;
    if (endings_ > 1) {
      print("fault: a second ending (" + autofill_simulator::firstLine(*message) + ")");
      fault_ = true;
      return;
    }
    timer_.cancel();
    print(autofill_simulator::firstLine(*message));
    if (options_.json) print(AS::toJSON(*message).dump());
    if (options_.webauthnJSON) {
      auto credential = autofill_simulator::webauthnJSON(*message, request_.clientDataJSON.value_or(""));
      if (credential) {
        print(credential->dump());
      } else {
        note("--webauthn-json: the ending is no passkey registration or assertion");
      }
    }
    if (std::holds_alternative<AS::CompletionMessage>(*message) && options_.handler != "never") {
      channel_->send(AS::encodeLine(AS::MessageToExtension(AS::CompletionHandlerAnswer{options_.handler == "true"})));
    }
    // The channel closes from our side; a second ending would still be read before its end,
    // which must come within the reaping limit.
    channel_->shutdownSending();
    timer_.expires_after(kReapLimit);
    timer_.async_wait([this](const std::error_code& e) {
      if (e) return;
      note("the extension did not end the channel within 5 s of its closing: terminated");
      stop(true);
    });
  }

  void onEnd(std::optional<std::string> fault) {
    if (fault) note("the channel from the extension: " + *fault);
    if (endings_ == 0) {
      auto status = extension_.wait(kReapLimit);
      if (status) {
        print("fault: the extension " + exitText(*status) + " before an ending");
      } else {
        print("fault: the extension closed the channel before an ending");
        extension_.terminate();
      }
      fault_ = true;
    }
    stop(false);
  }

  void timedOut() {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", *options_.timeout);
    print(std::string("fault: no ending within ") + seconds + " s (the extension was terminated)");
    fault_ = true;
    extension_.terminate();
    stop(false);
  }

  void stop(bool terminate) {
    if (terminate) extension_.terminate();
    timer_.cancel();
    if (channel_) channel_->close();
    io_.stop();
  }

  int finish() {
    if (channel_) channel_->close();
    auto status = extension_.wait(kReapLimit);
    if (!status) {
      note("the extension did not leave within 5 s of the channel's end: terminated");
      extension_.terminate();
    } else if (endings_ > 0 && !fault_ && !extension_.terminated() && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
      print("fault: the extension " + exitText(*status) + " after the ending");
      fault_ = true;
    }
    hold_ = false;
    for (const auto& [out, line] : held_) (out ? std::cout : std::cerr) << line << std::endl;
    held_.clear();
    return fault_ ? 2 : 0;
  }

  int fault(const std::string& what) {
    print("fault: " + what);
    return 2;
  }

  // A line of the ending on standard output; `note`, one of ours on standard error.
  void print(const std::string& line) { say(true, line); }
  void note(const std::string& line) { say(false, "kelto-autofill-sim: " + line); }
  void say(bool out, std::string line) {
    if (hold_) {
      held_.emplace_back(out, std::move(line));
    } else {
      (out ? std::cout : std::cerr) << line << std::endl;
    }
  }

  const Options& options_;
  autofill_simulator::RequestFile request_;
  asio::io_context io_;
  asio::steady_timer timer_;
  std::shared_ptr<AS::SystemChannel> channel_;
  Extension extension_;
  int endings_ = 0;
  bool fault_ = false;
  bool hold_ = false;
  std::vector<std::pair<bool, std::string>> held_;
};

}  // namespace

int main(int argc, char** argv) {
  // A write to a channel whose peer left is an answer, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  Options options;
  CLI::App app{"Stands in for the system's AutoFill service: serves one request to an AutoFill extension."};
  app.add_option("REQUEST.json", options.request, "The request message (docs/autofill-system.md)")->required();
  app.add_option("--extension", options.extension, "The extension to start")->capture_default_str();
  app.add_option("--ui", options.ui, "How the extension shows its window")
      ->check(CLI::IsMember({"headless", "terminal"}))
      ->capture_default_str();
  app.add_option("--ui-actions", options.actions, "A UI action script the extension runs on its window")
      ->check(CLI::ExistingFile);
  app.add_flag("--no-window", options.noWindow, "The extension puts its view in no window");
  app.add_option("--os-version", options.osVersion, "The system version the extension runs as (KELTO_OS_VERSION)")
      ->check(CLI::IsMember({"14", "15"}));
  app.add_option("--timeout", options.timeout, "Seconds to wait for the ending (30 headless, none in the terminal)")
      ->check(CLI::PositiveNumber);
  app.add_option("--handler", options.handler, "The answer to each completion handler")
      ->check(CLI::IsMember({"true", "false", "never"}))
      ->capture_default_str();
  app.add_flag("--json", options.json, "Print the whole ending as JSON after the first line");
  app.add_flag("--webauthn-json", options.webauthnJSON, "Print a passkey credential as the site receives it");
  app.add_option("--log", options.log, "Terminal: the extension's output goes here")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 1;
  }
  if (!options.timeout && options.ui == "headless") options.timeout = 30;

  auto request = autofill_simulator::readRequestFile(options.request);
  if (!request) {
    complain(options.request + ": " + request.error());
    return 1;
  }
  if (options.webauthnJSON && !request->clientDataJSON) {
    complain("--webauthn-json needs \"clientData\" in the request, to give the site its clientDataJSON");
    return 1;
  }
  if (options.ui == "terminal") complain("the extension's output goes to " + options.log);
  return Simulator(options, std::move(*request)).run();
}
