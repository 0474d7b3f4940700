// The preview registry and kelto-preview's headless modes and errors.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/preview/controls.h"
#include "tools/preview/registry.h"

namespace {

namespace fs = std::filesystem;

// The result of one kelto-preview run. A status of -1 stands for a shell that did not exit
// normally, so it can never match a status a test expects.
struct Run {
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string rather than an error, so a run that wrote
// nothing shows up as a failed comparison in the test.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tests' scratch directory, removed when they end.
fs::path scratch() {
  // A function-local static: the first call makes the directory, later calls return the same path,
  // and the destructor runs at process exit. The process id in the name keeps two test runs at
  // once apart.
  static const struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("presenter-preview-test-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
      // The error_code overload reports a failed removal instead of throwing, since an exception
      // leaving this destructor would terminate the process.
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } scratch;
  return scratch.dir;
}

// kelto-preview with `arguments` (shell words), in a session without a terminal.
Run preview(const std::string& arguments) {
  // The shell changes into the scratch directory first, so tests can name their scripts without a
  // path. The new session has no controlling terminal, which is what makes a plain `controls` run
  // fail to open one, and -w makes setsid wait and pass on the program's exit status. Each run
  // overwrites `out` and `err`, so runs must follow one another.
  const auto dir = scratch();
  const std::string command = "cd " + dir.string() + " && KELTO_LOG=none setsid -w " KELTO_PREVIEW " " + arguments +
                              " </dev/null >out 2>err";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

bool hasSetsid() { return std::system("command -v setsid >/dev/null 2>&1") == 0; }

TEST(Registry, RefusesWhatCannotBeShown) {
  preview::Registry registry;
  // Builds a registration that is valid unless the arguments spoil it; with `builder` false,
  // `build` stays an empty function.
  auto screen = [](std::string name, std::vector<std::string> samples, bool builder = true) {
    preview::Screen s{.name = std::move(name), .samples = std::move(samples)};
    if (builder) s.build = [](const preview::Context&) { return ui::Text("x"); };
    return s;
  };
  registry.add(screen("one", {"a", "b"}));
  struct Bad {
    preview::Screen screen;
    const char* reason;
  };
  // Each entry breaks one rule only, so the message shows which check refused it.
  const Bad kBad[] = {
      {screen("one", {"a"}), "the preview one is registered twice"},
      {screen("", {"a"}), "a preview needs a name"},
      {screen("two", {}), "the preview two has no sample"},
      {screen("two", {"a"}, false), "the preview two has no builder"},
      {screen("two", {"a", "b", "a"}), "the preview two names the sample a twice"},
  };
  for (const auto& b : kBad) {
    try {
      registry.add(b.screen);
      ADD_FAILURE() << "added: " << b.reason;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.reason);
    }
  }
  // The name two was refused three times above. That this add succeeds shows a refused screen
  // leaves nothing behind.
  registry.add(screen("two", {"only"}));
  EXPECT_EQ(registry.list(), "one  --sample a|b\ntwo  --sample only\n");
  EXPECT_TRUE(registry.find("two"));
  EXPECT_FALSE(registry.find("three"));
}

TEST(Preview, ListsDumpsAndSnapshotsWithoutATerminal) {
  if (!hasSetsid()) GTEST_SKIP() << "setsid is not installed";
  auto list = preview("--list");
  EXPECT_EQ(list.status, 0);
  // The list puts at least two spaces after a name, so the text before the first pair is the first
  // registered name, whatever the column's width.
  EXPECT_EQ(list.out.substr(0, list.out.find("  ")), "controls");

  auto dump = preview("controls --dump");
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.substr(0, 42), "HStack\n  VStack\n    VStack\n      Text \"Con");
  EXPECT_NE(dump.out.find("Table columns=[\"Item\", \"Created\", \"Note\"] #table\n"), std::string::npos);
  // 500 - 463 leaves 37 rows written out in the dump.
  EXPECT_NE(dump.out.find("... 463 more rows"), std::string::npos) << "500 rows, those in view built";

  auto disabled = preview("controls --sample disabled --dump");
  EXPECT_NE(disabled.out.find("Button \"Save\" #save disabled"), std::string::npos) << disabled.out;

  auto snapshot = preview("controls --snapshot --appearance light");
  EXPECT_EQ(snapshot.status, 0) << snapshot.err;
  std::istringstream lines(snapshot.out);
  std::string line;
  int count = 0;
  std::string all;
  while (std::getline(lines, line)) {
    ++count;
    all += line + "\n";
  }
  // The 640 points of height make 40 rows of 16. The snapshot is drawn without a status line, so
  // the window gets all of them.
  EXPECT_EQ(count, 40) << "the 120 x 40 window, every line";
  EXPECT_NE(all.find("  Controls                                  General  Advanced          Item"), std::string::npos) << all;
  EXPECT_NE(all.find("[K] [Shield] [Missing]"), std::string::npos) << "the tool's own catalogue\n" << all;
}

TEST(Preview, RunsAScriptWithKeysAndStopsAtABadLine) {
  if (!hasSetsid()) GTEST_SKIP() << "setsid is not installed";
  const auto dir = scratch();
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the tool reads it. Escape answers the alert and Done closes the sheet, which gives the
  // two callbacks checked below.
  std::ofstream(dir / "good.txt") << "type #name Ada\n"
                                     "focus #table\n"
                                     "key Down\n"
                                     "key Down\n"
                                     "press Alert\n"
                                     "key Escape\n"
                                     "press Sheet\n"
                                     "press Done\n"
                                     "dump\n";
  auto good = preview("controls --script good.txt");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("TextField \"Name\" #name value=\"Ada\"\n"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("selection=\"row-001\" #table focused"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("  Row \"row-001\" selected\n"), std::string::npos);
  // The tool prints the reports after the script's dump, in the order they came, so they are the
  // last 9 + 15 = 24 characters.
  EXPECT_EQ(good.out.substr(good.out.size() - 24), "onCancel\nonClose(sheet)\n") << "the callbacks, at exit";

  // The first line is valid, so the reported number 2 shows that lines count from 1 and that the
  // run got past it.
  std::ofstream(dir / "bad.txt") << "key Tab\nkey Nope\n";
  auto bad = preview("controls --script bad.txt");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "line 2: unknown key Nope");

  // A script on a manual clock: the spinner's clock is the system's, the script's does not move.
  std::ofstream(dir / "advance.txt") << "advance 2\n";
  // The same script runs twice, so only the flag accounts for the change from 2 to 0.
  EXPECT_EQ(preview("controls --script advance.txt").status, 2) << "advance needs --manual-clock";
  EXPECT_EQ(preview("controls --script advance.txt --manual-clock").status, 0);
}

TEST(Preview, WrongRequestsExitWithStatus2) {
  if (!hasSetsid()) GTEST_SKIP() << "setsid is not installed";
  struct Case {
    const char* arguments;
    const char* firstLine;  // of standard error
  };
  // The cases leave main at different points: the parser's own checks, the screen and sample
  // lookup, the defaults domain, the script file and the terminal. Expected texts are compared as
  // prefixes, so the last can stop before the exception's own words.
  const Case kCases[] = {
      {"nothing-here", "kelto-preview: no screen nothing-here"},
      {"controls --sample loud", "kelto-preview: no sample loud of controls"},
      {"", "kelto-preview: name a screen"},
      {"controls", "no terminal: use --dump or --script"},
      {"controls --appearance sepia", "--appearance: sepia not in {light,dark}"},
      {"controls --dump --snapshot", "--dump excludes --snapshot"},
      {"controls --script missing.txt", "kelto-preview: cannot read missing.txt"},
      {"controls --dump --defaults-domain ../x", "kelto-preview: --defaults-domain ../x: "},
  };
  for (const auto& c : kCases) {
    auto run = preview(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err.substr(0, std::string(c.firstLine).size()), c.firstLine) << c.arguments << "\n" << run.err;
  }
  auto unknown = preview("nothing-here");
  // The list's columns are as wide as the longest name registered.
  const auto line = unknown.err.find("\ncontrols ");
  ASSERT_NE(line, std::string::npos) << "and the list\n" << unknown.err;
  // `line` is at the newline, so line + 9 is just past the 8 letters of controls. The first
  // non-space from there must start the samples column, however wide the padding is.
  EXPECT_EQ(unknown.err.find("--sample default|disabled", line), unknown.err.find_first_not_of(' ', line + 9))
      << unknown.err;
}

}  // namespace
