/*
 * Exercises the choice and checking of the runtime directory on real folders under /tmp, steering
 * it through environment variables. The fixture gives each test an empty base folder and clears
 * the override variable afterwards. Environment and working directory belong to the whole process,
 * so these tests cannot run side by side in threads.
 */
#include "platform/xpc/runtime_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace xpc {
namespace {

namespace fs = std::filesystem;

class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = "/tmp/krd-" + std::to_string(::getpid());
    // A crashed run with the same process id may have left this folder behind, and
    // create_directory would then keep its contents.
    fs::remove_all(base_);
    fs::create_directory(base_);
  }
  void TearDown() override {
    ::unsetenv(kRuntimeDirectoryVariable);
    fs::remove_all(base_);
  }
  fs::path base_;
};

TEST_F(RuntimeDirectoryTest, OverrideIsCreatedPrivateAndCheckedLikeTheOthers) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* refusal;  // nullptr: accepted
  };
  const Case kCases[] = {
      {"missing: created", [](const fs::path&) {}, nullptr},
      {"existing 0700", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0700); }, nullptr},
      {"group-writable", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); },
       "is writable by other users"},
      {"readable by others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); },
       "must have mode 0700"},
      {"a file", [](const fs::path& p) { std::ofstream(p.string()) << "x"; }, "is not a directory"},
      {"a symbolic link to a private directory",
       [this](const fs::path& p) {
         // The target would pass the check on its own, so a refusal can only come from the link.
         fs::create_directory(base_ / "real");
         ::chmod((base_ / "real").c_str(), 0700);
         fs::create_directory_symlink(base_ / "real", p);
       },
       "is a symbolic link"},
      {"owned by another user",
       [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         // Giving a folder away normally takes root. For an ordinary user the folder stays their
         // own with mode 0700, so the expected result below switches to acceptance.
         if (::geteuid() == 0) {
           if (const passwd* pw = ::getpwnam("nobody")) (void)!::chown(p.c_str(), pw->pw_uid, pw->pw_gid);
         }
       },
       ::geteuid() != 0 ? nullptr : "belongs to another user"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    // A new name per case (d0, d1 and so on) keeps one case's folder out of the next one's way.
    auto dir = base_ / ("d" + std::to_string(n++));
    c.prepare(dir);
    ::setenv(kRuntimeDirectoryVariable, dir.c_str(), 1);
    auto result = runtimeDirectory();
    EXPECT_EQ(result.has_value(), c.refusal == nullptr) << c.name << ": " << (result ? "" : result.error());
    if (!result && c.refusal) {
      EXPECT_NE(result.error().find(c.refusal), std::string::npos) << c.name << ": " << result.error();
    }
    if (!c.refusal && result) {
      // The mode is read back from disk because the umask also has a say in what mkdir creates.
      struct stat st {};
      ASSERT_EQ(::lstat(result->c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
    }
  }
}

TEST_F(RuntimeDirectoryTest, RelativeFoldersAreRefused) {
  // Peers started in other working directories would look in other places.
  fs::create_directory(base_ / "rel");
  ::chmod((base_ / "rel").c_str(), 0700);
  // The folder exists with mode 0700, so only its relative name can cause the refusal. The old
  // working directory is restored before the assertions, since a failing ASSERT leaves the test at
  // once and TearDown removes base_.
  auto cwd = fs::current_path();
  fs::current_path(base_);
  ::setenv(kRuntimeDirectoryVariable, "rel", 1);
  auto result = runtimeDirectory();
  fs::current_path(cwd);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "KELTO_RUNTIME_DIR rel is not an absolute path");
}

TEST_F(RuntimeDirectoryTest, SocketPathsAreBoundedAndPlainNames) {
  ::setenv(kRuntimeDirectoryVariable, (base_ / "s").c_str(), 1);
  auto ok = socketPathForService("com.example.service");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, base_ / "s" / "com.example.service");
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(socketPathForService(bad)) << bad;
  // 120 characters exceed the limit of 107 by themselves, however short the base folder's path is.
  auto too_long = socketPathForService(std::string(120, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("at most 107"), std::string::npos) << too_long.error();
}

TEST_F(RuntimeDirectoryTest, XdgDirectoryNeedsOnlyToBeUnwritableByOthers) {
  ::unsetenv(kRuntimeDirectoryVariable);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string restore = saved ? saved : "";
  auto dir = base_ / "xdg";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0750);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  // Mode 0750 would fail the exact check used for the override, but it has no write bit for group
  // or others.
  EXPECT_EQ(runtimeDirectory(), dir);
  ::chmod(dir.c_str(), 0777);
  // Mode 0777 is refused outright, without falling back to /run/user or /tmp.
  EXPECT_FALSE(runtimeDirectory());
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace xpc
