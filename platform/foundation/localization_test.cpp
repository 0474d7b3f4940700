/*
 * Exercises the language choice, the format filling, the table parser and the bundle lookups. Two
 * helpers isolate the tests: one swaps the locale variables for a scope, the other owns a
 * temporary folder tree. Both matter because lookups read the environment on each call, while
 * tables stay cached by file path for the life of the process, so a test that reused another's
 * path would see its old tables.
 */
#include "platform/foundation/localization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

// Sets the locale variables for one test and puts the old values back.
class ScopedLocale {
 public:
  // Sets all three variables, a null argument meaning unset, so that the locale of the machine
  // running the tests cannot leak in.
  ScopedLocale(const char* lc_all, const char* lc_messages, const char* lang) {
    for (auto [name, value] : {std::pair{"LC_ALL", lc_all}, {"LC_MESSAGES", lc_messages}, {"LANG", lang}}) {
      const char* old = std::getenv(name);
      // The old value is copied before the change, because setenv may invalidate the pointer
      // getenv returned.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedLocale() {
    for (const auto& [name, value] : saved_) {
      // Unset and set to empty are kept apart, so a variable that did not exist is removed again.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A folder in the temporary directory that exists as long as the object. The test's name and the
// process id keep it distinct from those of other tests and of runs side by side.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(fs::temp_directory_path() / ("ui-foundation-" + name + "-" + std::to_string(::getpid()))) {
    // An earlier run that was cut short may have left files under the same name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const fs::path& relative, const std::string& text) const {
    // Parent folders come first, since opening a file stream does not create them.
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

TEST(Localization, PreferredLanguageFromTheLocaleVariables) {
  struct Case {
    const char *lc_all, *lc_messages, *lang, *expected;
  };
  const Case kCases[] = {
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "de_DE.UTF-8", "de"},
      {nullptr, "fr_FR", "de_DE.UTF-8", "fr"},
      {"vi.UTF-8", "fr_FR", "de_DE", "vi"},
      {"", "", "pt@euro", "pt"},
      {"C", nullptr, "de_DE", "en"},
      {nullptr, "POSIX", nullptr, "en"},
      {"C.UTF-8", nullptr, nullptr, "en"},
      {nullptr, nullptr, "zh_Hant_TW", "zh"},
  };
  for (const auto& c : kCases) {
    // Built anew in each round, so its destructor restores the variables before the next row sets
    // them.
    ScopedLocale locale(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(preferredLanguage(), c.expected) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Localization, FormatsArgumentsAndKeepsWhatItCannotFill) {
  struct Case {
    const char* format;
    std::vector<FormatArgument> args;
    const char* expected;
  };
  const Case kCases[] = {
      {"Version %@", {std::string("1.2.3 (45)")}, "Version 1.2.3 (45)"},
      {"%lld words", {std::int64_t{5}}, "5 words"},
      {"%d characters", {std::int64_t{-23}}, "-23 characters"},
      {"%2$@ before %1$@", {std::string("a"), std::string("b")}, "b before a"},
      {"%1$@ and %1$@", {std::string("x")}, "x and x"},
      {"100%% sure", {}, "100% sure"},
      {"%@ of %@", {std::string("one")}, "one of %@"},  // missing argument
      {"%d", {std::string("text")}, "%d"},              // argument of the other kind
      {"%@", {std::int64_t{7}}, "7"},                   // an integer prints as text
      {"%s and %x", {std::string("a")}, "%s and %x"},   // unknown specifiers
      {"%3$@", {std::string("a")}, "%3$@"},             // position past the arguments
      {"%0$@", {std::string("a")}, "%0$@"},             // no argument zero
      {"trailing %", {}, "trailing %"},
      {"%1$lld%%", {std::int64_t{50}}, "50%"},
      {"%ld", {std::int64_t{1}}, "%ld"},
      {"", {}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(localizedFormat(c.format, std::span<const FormatArgument>(c.args)), c.expected) << c.format;
  }
  // Goes through the template, which turns the literal into a string argument and 3 into an
  // integer.
  EXPECT_EQ(localizedFormat("%@: %d", "count", 3), "count: 3");
}

TEST(Localization, ParsesOnlyObjectsOfTexts) {
  EXPECT_EQ(parseStringsTable(R"({"Retry": "Nochmal", "a": ""})").value().at("Retry"), "Nochmal");
  for (const char* bad : {"", "[]", R"({"a": 1})", R"({"a": null})", "{", R"("text")"}) {
    EXPECT_FALSE(parseStringsTable(bad)) << bad;
  }
  // Valid JSON, but its 1,048,576 letters plus the quotes and braces exceed the size limit.
  EXPECT_FALSE(parseStringsTable(std::string(R"({"a": ")") + std::string(1 << 20, 'x') + "\"}"));
}

TEST(Bundle, ResourcePathAndOpen) {
  ScratchDir dir("resources");
  fs::create_directories(dir.path() / "Nested.bundle" / "Resources");
  fs::create_directories(dir.path() / "Flat.bundle");
  EXPECT_EQ(Bundle::open(dir.path() / "Nested.bundle")->resourcePath(), dir.path() / "Nested.bundle" / "Resources");
  EXPECT_EQ(Bundle::open(dir.path() / "Flat.bundle")->resourcePath(), dir.path() / "Flat.bundle");
  EXPECT_FALSE(Bundle::open(dir.path() / "Missing.bundle"));
  dir.write("File.bundle", "not a directory");
  EXPECT_FALSE(Bundle::open(dir.path() / "File.bundle"));
  EXPECT_FALSE(Bundle::withInfoDictionary({}).resourcePath());
}

TEST(Bundle, LocalizedStringsByLanguageWithFallbacks) {
  ScratchDir dir("strings");
  // The German folder has neither the key "Done" nor a table Other, so the rows below cover a
  // missing key and a missing file.
  dir.write("Resources/en.lproj/Localizable.json", R"({"Retry": "Retry now", "Done": "Done"})");
  dir.write("Resources/de.lproj/Localizable.json", R"({"Retry": "Erneut versuchen"})");
  dir.write("Resources/en.lproj/Other.json", R"({"Retry": "Other retry"})");
  auto bundle = *Bundle::open(dir.path());
  struct Case {
    const char* lang;
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  };
  const Case kCases[] = {
      {"en_GB.UTF-8", "Retry", "", "", "Retry now"},
      {"de_DE.UTF-8", "Retry", "", "", "Erneut versuchen"},
      {"de_DE.UTF-8", "Done", "", "", "Done"},            // key missing in de: the key
      {"fr_FR.UTF-8", "Retry", "", "", "Retry now"},      // no fr.lproj: English
      {"de_DE.UTF-8", "Missing", "Fallback", "", "Fallback"},
      {"en_US", "Missing", "", "", "Missing"},
      {"en_US", "Retry", "", "Other", "Other retry"},
      {"de_DE", "Retry", "", "Other", "Other retry"},     // no de table of that name: English
      {"en_US", "Retry", "", "Absent", "Retry"},
  };
  for (const auto& c : kCases) {
    ScopedLocale locale(nullptr, nullptr, c.lang);
    EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected) << c.lang << " " << c.key;
  }
  // Without a folder no table is read, and the given value is returned.
  EXPECT_EQ(Bundle::withInfoDictionary({}).localizedString("Retry", "Again"), "Again");
}

TEST(Bundle, BadTableIsLoggedOnceAndReadsEmpty) {
  ScratchDir dir("bad-table");
  // These tables lie straight in the bundle's folder, so it is read as a flat one.
  dir.write("en.lproj/Localizable.json", R"({"Retry": 3})");
  dir.write("en.lproj/Big.json", std::string(R"({"Retry": ")") + std::string(1 << 20, 'x') + "\"}");
  auto bundle = *Bundle::open(dir.path());
  ScopedLocale locale(nullptr, nullptr, "en_US");
  // Capturing must begin before the first lookup, because a bad table is logged only when it is
  // first read.
  oslog::ScopedCapture capture;
  EXPECT_EQ(bundle.localizedString("Retry"), "Retry");
  EXPECT_EQ(bundle.localizedString("Retry", "Again"), "Again");
  EXPECT_EQ(bundle.localizedString("Retry", "", "Big"), "Retry");
  EXPECT_EQ(bundle.localizedString("Retry", "", "Big"), "Retry");
  // Four lookups touch two files, and the repeated ones come from the cache without a new entry.
  ASSERT_EQ(capture.sink().entries().size(), 2u);
  EXPECT_NE(capture.sink().entries()[0].message.find("not a JSON object of texts"), std::string::npos);
  EXPECT_NE(capture.sink().entries()[1].message.find("larger than 1 MiB"), std::string::npos);
}

}  // namespace
}  // namespace foundation
