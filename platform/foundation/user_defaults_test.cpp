/*
 * Exercises a key-value settings store in its two forms, in memory and backed by a JSON file,
 * through typed reads, writes, removals and observers. The fixture gives each test its own
 * temporary directory, and a store at file() creates what it needs below it. Results are looked at
 * from several sides: the same store, a second store on the same path, and the raw bytes or mode
 * bits on disk. Two tests also change process-wide state, the environment and the standard store.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/log/logger.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("ui-defaults-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can be reused, so a directory left by an interrupted run must go before its
    // values are read.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The extra level below dir_ is left uncreated by SetUp, so a store has to make it on its first
  // write. It is also the path filePath() must give when XDG_CONFIG_HOME is dir_.
  fs::path file() const { return dir_ / "murvanekelto" / "test.domain.json"; }
  void writeRaw(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  static std::string readRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(UserDefaultsTest, TypedReadsOfStoredValues) {
  for (auto store : {UserDefaults::inMemory(), UserDefaults::atPath(file())}) {
    ASSERT_TRUE(store->set("whole", 20));
    ASSERT_TRUE(store->set("wholeDouble", 5.0));
    ASSERT_TRUE(store->set("fraction", 23.7));
    ASSERT_TRUE(store->set("flag", true));
    ASSERT_TRUE(store->set("text", "hyphens"));
    ASSERT_TRUE(store->set("huge", 1e300));
    ASSERT_TRUE(store->set("list", nlohmann::json::array({1, 2})));
    struct Case {
      const char* key;
      std::optional<std::int64_t> integer;
      std::optional<double> number;
      std::optional<bool> flag;
      std::optional<std::string> text;
    };
    // A read succeeds only when the stored value fits the asked type exactly: 5.0 reads as integer
    // 5, while 23.7 has a fraction and 1e300 exceeds 64 bits, so both read as double only. The
    // flag true is not the number 1, and a list matches none of the four reads.
    const Case kCases[] = {
        {"whole", 20, 20.0, std::nullopt, std::nullopt},
        {"wholeDouble", 5, 5.0, std::nullopt, std::nullopt},
        {"fraction", std::nullopt, 23.7, std::nullopt, std::nullopt},
        {"flag", std::nullopt, std::nullopt, true, std::nullopt},
        {"text", std::nullopt, std::nullopt, std::nullopt, "hyphens"},
        {"huge", std::nullopt, 1e300, std::nullopt, std::nullopt},
        {"list", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.key) + (store->path() ? " (file)" : " (memory)"));
      EXPECT_EQ(store->integerForKey(c.key), c.integer);
      EXPECT_EQ(store->doubleForKey(c.key), c.number);
      EXPECT_EQ(store->boolForKey(c.key), c.flag);
      EXPECT_EQ(store->stringForKey(c.key), c.text);
    }
    // JSON has no form for NaN, so the write must report failure and leave no entry behind.
    EXPECT_FALSE(store->set("nan", std::nan("")));
    EXPECT_FALSE(store->objectForKey("nan"));
    ASSERT_TRUE(store->removeObject("flag"));
    EXPECT_FALSE(store->boolForKey("flag"));
  }
}

TEST_F(UserDefaultsTest, FileStoreLivesUnderTheConfigDirectoryPrivately) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, since the setenv calls below may invalidate the pointer getenv returned.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(UserDefaults::filePath("test.domain"), file());
  auto store = UserDefaults::file("test.domain");
  ASSERT_TRUE(store->set("passwordType", 1));
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  EXPECT_NE(UserDefaults::filePath("x").string().find("/.config/murvanekelto/x.json"), std::string::npos);
  // Unset and empty are different states, so a variable that was absent is removed again.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }

  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(nlohmann::json::parse(readRaw(file())), nlohmann::json({{"passwordType", 1}}));
  EXPECT_EQ(UserDefaults::atPath(file())->integerForKey("passwordType"), 1);

  for (const char* bad : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_THROW(UserDefaults::file(bad), std::invalid_argument) << bad;
  }
}

TEST_F(UserDefaultsTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  auto a = UserDefaults::atPath(file());
  auto b = UserDefaults::atPath(file());
  ASSERT_TRUE(a->set("sortOption", 3));
  EXPECT_EQ(b->integerForKey("sortOption"), 3);  // b read the file before a's next write
  ASSERT_TRUE(b->set("copy2FaCode", false));
  // Store a has not read since b's write, so it must merge with the file: saving only its own view
  // would lose copy2FaCode.
  ASSERT_TRUE(a->set("passwordNumberOfCharacters", 23.5));
  ASSERT_TRUE(b->set("sortOption", 1));
  for (const auto& store : {a, b}) {
    EXPECT_EQ(store->integerForKey("sortOption"), 1);
    EXPECT_EQ(store->boolForKey("copy2FaCode"), false);
    EXPECT_EQ(store->doubleForKey("passwordNumberOfCharacters"), 23.5);
  }
}

TEST_F(UserDefaultsTest, UnreadableFilesMoveAsideAndNothingIsOverwritten) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // The third text is valid JSON with a value of 1048577 characters, so size alone makes it
  // unreadable.
  const Case kCases[] = {
      {"not JSON", "{\"sortOption\": "},
      {"not an object", "[1, 2, 3]"},
      {"too large", "{\"k\": \"" + std::string((1 << 20) + 1, 'x') + "\"}"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ++n;
    writeRaw(c.contents);
    oslog::ScopedCapture capture;
    auto store = UserDefaults::atPath(file());
    EXPECT_FALSE(store->integerForKey("sortOption"));
    EXPECT_FALSE(store->integerForKey("sortOption"));  // moved once, logged once
    ASSERT_EQ(capture.sink().entries().size(), 1u);
    EXPECT_EQ(capture.sink().entries()[0].level, oslog::Level::Error);
    auto aside = file();
    // The first file set aside gets the bare suffix and later ones a number from 2 up, so earlier
    // copies stay: .unreadable, .unreadable.2, .unreadable.3.
    aside += n == 1 ? ".unreadable" : ".unreadable." + std::to_string(n);
    EXPECT_EQ(readRaw(aside), c.contents);
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_TRUE(store->set("sortOption", n));
    EXPECT_EQ(UserDefaults::atPath(file())->integerForKey("sortOption"), n);
  }
  // A write that meets an unreadable file keeps it aside too.
  auto store = UserDefaults::atPath(file());
  EXPECT_EQ(store->integerForKey("sortOption"), 3);
  writeRaw("garbage");
  oslog::ScopedCapture capture;
  ASSERT_TRUE(store->set("copy2FaCode", true));
  auto aside = file();
  aside += ".unreadable.4";
  EXPECT_EQ(readRaw(aside), "garbage");
  // The earlier value 3 was in the file that writeRaw replaced; the store must not bring it back
  // from memory.
  EXPECT_EQ(store->integerForKey("sortOption"), std::nullopt);
  EXPECT_EQ(store->boolForKey("copy2FaCode"), true);
  EXPECT_EQ(capture.sink().entries().size(), 1u);
}

TEST_F(UserDefaultsTest, ObserversHearTheirKeyUntilCancelled) {
  for (auto store : {UserDefaults::inMemory(), UserDefaults::atPath(file())}) {
    int sort = 0, copy = 0;
    auto sortWatch = store->observe("sortOption", [&] { ++sort; });
    {
      // Lives only in this block, so its destructor ends the watch and the later set of
      // copy2FaCode goes unheard.
      auto copyWatch = store->observe("copy2FaCode", [&] { ++copy; });
      store->set("sortOption", 2);
      store->set("sortOption", 2);  // every write is heard
      store->set("copy2FaCode", false);
      store->removeObject("copy2FaCode");
      store->removeObject("copy2FaCode");  // nothing to remove: nothing heard
    }
    store->set("copy2FaCode", true);
    EXPECT_EQ(sort, 2);
    EXPECT_EQ(copy, 2);
    sortWatch.cancel();
    store->set("sortOption", 3);
    EXPECT_EQ(sort, 2);
  }
}

TEST_F(UserDefaultsTest, StandardIsInMemoryUntilTheProgramChooses) {
  auto original = UserDefaults::standard();
  EXPECT_FALSE(original->path());
  auto chosen = UserDefaults::atPath(file());
  UserDefaults::setStandard(chosen);
  EXPECT_EQ(UserDefaults::standard(), chosen);
  // Restored so that other tests in this process still find the in-memory default.
  UserDefaults::setStandard(original);
  EXPECT_EQ(UserDefaults::standard(), original);
}

}  // namespace
}  // namespace foundation
