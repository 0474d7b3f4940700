/*
 * Carries one credential request from process start to exit, with a single io_context driving it.
 * Setup that can be judged locally (command line, descriptor, bundle identifier, action script)
 * comes before the channel is started. The channel's callbacks then set the locals request,
 * refused and ended, and loops around run_one watch them: the first waits for a request, the last
 * for the channel's end. Between the two, the principal is made over the context, its window is
 * built if the entry is interactive, and the entry is called. Departure is through finish, so
 * extensionMain's frame is not unwound and the references its lambdas hold stay valid.
 */
#include "platform/authentication_services/extension_main.h"

#include <fcntl.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/appkit/window.h"
#include "platform/authentication_services/channel_extension_context.h"
#include "platform/authentication_services/system_channel.h"
#include "platform/authentication_services/system_channel_codec.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/bundle_identifier.h"
#include "platform/foundation/user_defaults.h"
#include "platform/log/logger.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"
#include "platform/ui/terminal/presenter.h"

namespace authentication_services {
namespace {

// How long each action of --ui-actions waits for its target.
constexpr double kActionWaitSeconds = 5;

// Allocated once and not destroyed, so a thread that still logs while std::exit tears down the
// statics finds the logger alive.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("AuthenticationServices", "extension");
  return *logger;
}

struct Options {
  // Descriptor 3 is the first after standard input, output and error; whoever starts the process
  // must have the channel open there or name another.
  int channel = 3;
  std::string ui = "headless";
  std::string dumpFile;
  std::string actionsFile;
  bool noWindow = false;
};

// Gives the prefix of the error lines: "/opt/x/provider" becomes "provider", and a missing argv or
// argv[0] becomes "extension".
std::string programName(char** argv) {
  return argv && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "extension";
}

// std::exit runs static destructors but not those of extensionMain's locals, so a caller must
// itself undo what may not outlast the process, as the presenter is closed or reset before a final
// message.
[[noreturn]] void finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  // The main actor and what waits on it stay alive: a late reply of another thread must not
  // meet a destroyed executor while the process goes.
  std::exit(status);
}

// There is no default case, so a compiler can warn when an entry is added without a call here. The
// request's parts are moved out, so the caller must not read them afterwards.
void callEntry(ASCredentialProviderViewController& principal, ProviderRequestMessage request) {
  switch (request.entry) {
    case ProviderEntry::prepareCredentialList:
      principal.prepareCredentialListForServiceIdentifiers(std::move(request.serviceIdentifiers));
      break;
    case ProviderEntry::prepareCredentialListWithParameters:
      principal.prepareCredentialListForServiceIdentifiers(std::move(request.serviceIdentifiers),
                                                           std::move(*request.parameters));
      break;
    case ProviderEntry::prepareOneTimeCodeCredentialList:
      principal.prepareOneTimeCodeCredentialListForServiceIdentifiers(std::move(request.serviceIdentifiers));
      break;
    case ProviderEntry::prepareInterfaceForExtensionConfiguration:
      principal.prepareInterfaceForExtensionConfiguration();
      break;
    case ProviderEntry::provideCredentialWithoutUserInteraction:
      principal.provideCredentialWithoutUserInteractionForRequest(std::move(request.request));
      break;
    case ProviderEntry::prepareInterfaceToProvideCredential:
      principal.prepareInterfaceToProvideCredentialForRequest(std::move(request.request));
      break;
    case ProviderEntry::prepareInterfaceForPasskeyRegistration:
      principal.prepareInterfaceForPasskeyRegistration(std::move(request.request));
      break;
  }
}

// Writes each new state of the window as its text dump.
class DumpWriter {
 public:
  // An empty name leaves the stream closed, which is what sends the dumps to standard error; a
  // named file loses its earlier contents.
  explicit DumpWriter(const std::string& file) {
    if (!file.empty()) file_.open(file, std::ios::out | std::ios::trunc);
  }
  bool ok() const { return !file_.is_open() || file_.good(); }
  // Compares with the last dump alone: states A, A, B, A are written as A, B, A. The flush lets a
  // reader follow the window while the process still runs.
  void write(const std::string& dump) {
    if (dump == last_) return;
    last_ = dump;
    std::ostream& out = file_.is_open() ? static_cast<std::ostream&>(file_) : std::cerr;
    out << "--- window ---\n" << dump;
    out.flush();
  }

 private:
  std::ofstream file_;
  std::string last_;
};

}  // namespace

void extensionMain(int argc, char** argv, const PrincipalFactory& makePrincipal) {
  const std::string name = programName(argv);
  Options options;
  CLI::App app{"An AutoFill credential provider: serves the one request of the system channel."};
  app.add_option("--system-channel", options.channel, "Descriptor of the system channel")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--ui", options.ui, "How windows show")->check(CLI::IsMember({"headless", "terminal"}))->capture_default_str();
  app.add_option("--ui-dump", options.dumpFile, "Headless: the window's text dumps go here instead of stderr");
  app.add_option("--ui-actions", options.actionsFile, "A UI action script run on the window")->check(CLI::ExistingFile);
  app.add_flag("--no-window", options.noWindow, "Load the view but put it in no window");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A call for help also arrives as a ParseError, for which app.exit prints the text and returns
    // 0; an error with another exit code ends the process with 2.
    finish(app.exit(e) == 0 ? 0 : 2);
  }

  const foundation::Bundle& bundle = foundation::Bundle::main();
  // The channel is the system's and ours alone: no program we start inherits it.
  if (::fcntl(options.channel, F_SETFD, FD_CLOEXEC) != 0) {
    // The fcntl call doubles as the test that the descriptor is open: a closed one fails with
    // EBADF before anything is read from it.
    std::cerr << name << ": no system channel on descriptor " << options.channel << ": " << std::strerror(errno) << "\n";
    finish(1);
  }
  auto identifier = foundation::bundleIdentifier(bundle);
  if (!identifier) {
    std::cerr << name << ": the main bundle has no CFBundleIdentifier (Info.json beside the program)\n";
    finish(1);
  }
  // Must precede the making of the display, which is handed UserDefaults::standard(), and the
  // factory call, so that the principal finds the same store.
  foundation::UserDefaults::setStandard(foundation::UserDefaults::file(*identifier));

  // Parsed before the channel starts, so a malformed script ends the process before a request is
  // taken or a principal made.
  std::optional<std::vector<ui::ScriptLine>> script;
  if (!options.actionsFile.empty()) {
    std::ifstream in(options.actionsFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto lines = ui::parseScript(text.str());
    if (!lines) {
      std::cerr << name << ": " << options.actionsFile << ": line " << lines.error().line << ": " << lines.error().reason
                << "\n";
      finish(ui::kScriptFailureStatus);
    }
    script = std::move(*lines);
  }
  DumpWriter dumps(options.dumpFile);
  if (!dumps.ok()) {
    std::cerr << name << ": cannot write " << options.dumpFile << "\n";
    finish(1);
  }

  dispatch::MainActor mainActor;
  auto& io = mainActor.context();
  auto channel = SystemChannel::adopt(mainActor.executor(), options.channel);
  auto context = std::make_shared<ChannelExtensionContext>(channel);
  std::optional<ProviderRequestMessage> request;
  std::optional<std::string> refused;
  bool ended = false;
  channel->start(
      [&](std::string line) {
        // The first line settles the request: it fills either request or refused. Later lines pass
        // to the code below, where a completion handler's answer goes to the context, and a second
        // request or an undecodable line is logged and dropped.
        if (!request && !refused) {
          auto message = decodeMessageToExtension(line);
          if (!message || !std::holds_alternative<ProviderRequestMessage>(*message)) {
            refused = message ? "the first message is not a request" : message.error().message();
            return;
          }
          request = std::get<ProviderRequestMessage>(std::move(*message));
          return;
        }
        auto message = decodeMessageToExtension(line);
        if (message && std::holds_alternative<CompletionHandlerAnswer>(*message)) {
          context->answerCompletionHandler(std::get<CompletionHandlerAnswer>(*message).value);
        } else {
          log().error("Ignored a message of the system channel: %{public}@",
                      message ? std::string("a second request") : message.error().message());
        }
      },
      [&](std::optional<std::string> fault) {
        // A fault and an orderly end both set ended; the fault is logged and does not change the
        // exit status.
        if (fault) log().error("The system channel ended: %{public}@", *fault);
        ended = true;
      });

  // Runs one handler at a time so that the loop stops as soon as a flag is set. run_one returns 0
  // when the io_context is stopped or out of work, which ends the wait instead of spinning.
  while (!request && !refused && !ended && io.run_one() > 0) {
  }
  if (!request) {
    std::cerr << name << ": the system's request: " << (refused ? *refused : "the channel ended before a request") << "\n";
    finish(1);
  }

  auto principal = makePrincipal(context, mainActor.executor());
  std::shared_ptr<appkit::NSWindow> window;
  std::unique_ptr<ui::Display> display;
  if (isInteractive(request->entry)) {
    // Called for its effect: the view is loaded even with --no-window, and before the entry is
    // called.
    principal->view();
    if (!options.noWindow) {
      window = std::make_shared<appkit::NSWindow>(kExtensionWindowSize);
      window->setContentViewController(principal);
      display = std::make_unique<ui::Display>(
          window, ui::Display::Options{mainActor.executor(), &dispatch::system_clock(), foundation::UserDefaults::standard(), {}});
      if (options.ui == "headless") display->setOnDisplay([&dumps, &display] { dumps.write(display->dump()); });
    }
  }
  std::unique_ptr<ui::terminal::Presenter> presenter;
  if (display && options.ui == "terminal") {
    // Ctrl-Q leaves without an ending, which the system sees as the extension gone.
    auto opened = ui::terminal::Presenter::open(*display, {.onQuit = [&presenter, name] {
      // The lambda holds presenter by reference because the variable is filled only after open has
      // returned.
      presenter->close();
      std::cerr << name << ": left at the user's request\n";
      finish(1);
    }});
    if (!opened) {
      std::cerr << name << ": --ui terminal: " << opened.error() << "\n";
      finish(1);
    }
    presenter = std::move(*opened);
  }
  // Moving the contents out leaves the optional engaged, so the channel callback still sees that a
  // request was taken and treats further lines as later messages.
  callEntry(*principal, std::move(*request));

  if (script) {
    // The entry has been called by now, so a script given with --no-window or a non-interactive
    // entry fails after the provider has begun its work.
    if (!display) {
      std::cerr << name << ": --ui-actions: there is no window to act on\n";
      finish(ui::kScriptFailureStatus);
    }
    ui::ActionRunner runner(*display, io, dispatch::system_clock(), ui::ActionRunner::Options{kActionWaitSeconds});
    auto result = runner.run(*script, std::cerr);
    if (!result) {
      // The presenter goes first, so that the message lands on the restored terminal.
      presenter.reset();
      std::cerr << name << ": " << options.actionsFile << ": " << result.error().message();
      finish(ui::kScriptFailureStatus);
    }
  }
  // A stopped io_context makes run_one return 0 at once; restart clears that state, which earlier
  // running may have left, so the loop can wait for the channel's end.
  io.restart();
  while (!ended && io.run_one() > 0) {
  }
  presenter.reset();  // the terminal back, and the log lines kept meanwhile on standard error
  finish(0);
}

}  // namespace authentication_services
