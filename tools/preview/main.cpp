// kelto-preview: shows one screen in the terminal, as a person uses it, or headless.
//
//   kelto-preview --list
//   kelto-preview SCREEN [--sample NAME] [--appearance light|dark]          in the terminal
//   kelto-preview SCREEN ... --dump | --snapshot                           print and exit
//   kelto-preview SCREEN ... --script FILE [--wait-each S] [--manual-clock]  run an action script
//
// --dump prints the text dump, --snapshot the grid the presenter draws (glyphs only); --script runs
// an action script (the UI layer's verbs and `key`) headless and prints each `dump`; a bad line
// stops it with its number, reason and dump on standard error and status 2. User defaults are in
// memory unless --defaults-domain names a domain, so trying screens changes no setting. The
// callbacks a screen reports show in the status line and are printed on standard output at exit.
// Status 2 for a wrong command line, an unknown screen or sample (with the list), or no terminal.
#include <CLI/CLI.hpp>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <clocale>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/action_script.h"
#include "platform/ui/ui.h"
#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/glyphs.h"
#include "platform/ui/terminal/painter.h"
#include "platform/ui/terminal/presenter.h"
#include "tools/preview/registrations.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr std::size_t kMaxScript = 1 << 20;

int unknown(const std::string& what, const preview::Registry& registry) {
  std::cerr << "kelto-preview: " << what << "\n" << registry.list();
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  foundation::Bundle::main();  // takes the executable's path first thing
  std::setlocale(LC_CTYPE, "");

  CLI::App app{"kelto-preview: shows a screen of the extension in the terminal, or headless"};
  bool list = false, dump = false, snapshot = false, manualClock = false;
  std::string screenName, sampleName, appearanceName = "dark", scriptPath, domain;
  std::optional<double> waitEach;
  app.add_flag("--list", list, "the screens and their samples");
  app.add_option("screen", screenName, "the screen to show");
  app.add_option("--sample", sampleName, "one of the screen's samples (default: its first)");
  app.add_option("--appearance", appearanceName, "light or dark (default dark)")
      ->check(CLI::IsMember({"light", "dark"}));
  auto* dumpFlag = app.add_flag("--dump", dump, "print the text dump and exit");
  auto* snapshotFlag = app.add_flag("--snapshot", snapshot, "print the drawn grid and exit");
  auto* scriptOption = app.add_option("--script", scriptPath, "run an action script headless, printing each dump");
  dumpFlag->excludes(snapshotFlag)->excludes(scriptOption);
  snapshotFlag->excludes(scriptOption);
  app.add_option("--wait-each", waitEach, "with --script: each action first waits this many seconds for its target")
      ->needs(scriptOption)
      ->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--manual-clock", manualClock, "a clock that moves only by the script's advance");
  app.add_option("--defaults-domain", domain, "keep user defaults in this domain's file (default: in memory)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageStatus;
  }

  preview::Registry registry;
  preview::registerAll(registry);
  if (list) {
    std::cout << registry.list();
    return 0;
  }
  if (screenName.empty()) return unknown("name a screen", registry);
  const preview::Screen* screen = registry.find(screenName);
  if (!screen) return unknown("no screen " + screenName, registry);
  if (sampleName.empty()) sampleName = screen->samples.front();
  if (std::find(screen->samples.begin(), screen->samples.end(), sampleName) == screen->samples.end()) {
    return unknown("no sample " + sampleName + " of " + screenName, registry);
  }

  std::shared_ptr<foundation::UserDefaults> defaults;
  try {
    defaults = domain.empty() ? foundation::UserDefaults::inMemory() : foundation::UserDefaults::file(domain);
  } catch (const std::invalid_argument& e) {
    std::cerr << "kelto-preview: --defaults-domain " << domain << ": " << e.what() << "\n";
    return kUsageStatus;
  }
  foundation::UserDefaults::setStandard(defaults);

  asio::io_context io;
  dispatch::ManualClock manual;
  dispatch::Clock& clock = manualClock ? static_cast<dispatch::Clock&>(manual) : dispatch::system_clock();
  std::vector<std::string> reports;
  std::unique_ptr<ui::terminal::Presenter> presenter;

  preview::Context context;
  context.sample = sampleName;
  context.defaults = defaults;
  context.report = [&reports, &presenter](std::string text) {
    reports.push_back(text);
    if (presenter) presenter->showMessage(std::move(text));
  };

  auto window = std::make_shared<appkit::NSWindow>(screen->size);
  window->setContentViewController(std::make_shared<ui::NSHostingController>(screen->build(context)));
  int status = 0;
  {
    ui::Display display(window, {io.get_executor(), &clock, defaults,
                                 appearanceName == "light" ? ui::Appearance::light : ui::Appearance::dark});
    ui::ActionRunner runner(display, io, clock, {.waitEachSeconds = waitEach});
    ui::terminal::KeyMap keys(display);
    ui::terminal::addKeyVerb(runner, keys);

    if (dump) {
      runner.settle();
      std::cout << display.dump();
    } else if (snapshot) {
      runner.settle();
      ui::terminal::GridCanvas canvas(display.windowCells());
      ui::terminal::Painter painter;
      painter.draw(display, nullptr, canvas,
                   {.depth = ui::terminal::ColorDepth::none, .unicode = ui::terminal::localeIsUtf8(), .statusLine = false});
      std::cout << canvas.text();
    } else if (!scriptPath.empty()) {
      std::ifstream in(scriptPath, std::ios::binary);
      if (!in) {
        std::cerr << "kelto-preview: cannot read " << scriptPath << "\n";
        return kUsageStatus;
      }
      std::string text;
      text.resize(kMaxScript + 1);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(in.gcount()));
      auto ran = runner.run(text, std::cout);
      if (!ran) {
        std::cout.flush();
        std::cerr << ran.error().message();
        status = ui::kScriptFailureStatus;
      }
    } else {
      auto opened = ui::terminal::Presenter::open(display, {.onQuit = [&io] { io.stop(); }});
      if (!opened) {
        std::cerr << "no terminal: use --dump or --script\n(" << opened.error() << ")\n";
        return kUsageStatus;
      }
      presenter = std::move(*opened);
      auto work = asio::make_work_guard(io);
      io.run();
      presenter.reset();  // the terminal back, and the log lines kept meanwhile on standard error
    }
    window->setContentViewController(nullptr);
    runner.settle();
  }
  dispatch::run_ready(io);
  for (const auto& r : reports) std::cout << r << "\n";
  return status;
}
