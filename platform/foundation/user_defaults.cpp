/*
 * Keeps a JSON object of settings in memory, optionally backed by a file that other stores and
 * processes may change too. A read takes the store's mutex, compares the file's stamp with the
 * last one seen and parses the file again only when needed. A write to a file store takes the
 * mutex and then the file's lock, rereads the file, changes one key and swaps in a complete new
 * file. Observers have a mutex of their own and run after the write has let go of its locks, so a
 * callback can use the store.
 */
#include "platform/foundation/user_defaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/log/logger.h"

namespace foundation {
namespace {

constexpr std::size_t kMaxFileSize = 1 << 20;

const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("foundation", "defaults");
  return *logger;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string errnoText(int error) { return std::system_category().message(error); }

// Creates `directory` and any missing parent with mode 0700.
bool makeDirectories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  // Walks down from the root: "/a/b" tries "/", "/a" and "/a/b". Directories that already exist
  // give EEXIST and keep their mode.
  for (const auto& part : directory) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST is also what a plain file in the way gives, so the final path is checked to be a
  // directory.
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds the advisory lock of a store's file for one change.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file)
      : fd_(::open(lockPath(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // Waits until another holder is done. flock belongs to the open file, so two stores in one
    // process exclude each other too; closing the descriptor releases the lock.
    locked_ = fd_ && ::flock(fd_.get(), LOCK_EX) == 0;
  }
  explicit operator bool() const { return locked_; }

 private:
  // The lock sits on a file of its own because replaceFile renames a new file over the data file:
  // a lock on the old one would not hold back someone who opens the new one.
  static std::filesystem::path lockPath(std::filesystem::path file) { return file += ".lock"; }
  Descriptor fd_;
  bool locked_ = false;
};

// Absent means there is no file, Bad that its content cannot be used, and Failed that it could not
// be examined. Callers move a Bad file aside but leave a Failed one alone, since its keys are
// unknown. `values` is filled only for Good and is an empty object otherwise.
struct ReadResult {
  enum class Status { Absent, Good, Bad, Failed } status = Status::Absent;
  nlohmann::json values = nlohmann::json::object();
  std::string reason;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t mtime_ns = 0;
};

ReadResult readFile(const std::filesystem::path& file) {
  ReadResult result;
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT) return result;
    result.status = ReadResult::Status::Failed;
    result.reason = errnoText(errno);
    return result;
  }
  struct stat st {};
  // Looks at the open descriptor rather than the path, so the stamp belongs to the file that is
  // read even if another is renamed into place meanwhile.
  if (::fstat(fd.get(), &st) != 0) {
    result.status = ReadResult::Status::Failed;
    result.reason = errnoText(errno);
    return result;
  }
  result.inode = st.st_ino;
  result.size = st.st_size;
  result.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (!S_ISREG(st.st_mode)) {
    result.status = ReadResult::Status::Bad;
    result.reason = "not a regular file";
    return result;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) {
    result.status = ReadResult::Status::Bad;
    result.reason = "larger than 1 MiB";
    return result;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.status = ReadResult::Status::Failed;
      result.reason = errnoText(errno);
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileSize) {
      result.status = ReadResult::Status::Bad;
      result.reason = "larger than 1 MiB";
      return result;
    }
  }
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) {
    result.status = ReadResult::Status::Bad;
    result.reason = parsed.is_discarded() ? "not JSON" : "not a JSON object";
    return result;
  }
  result.status = ReadResult::Status::Good;
  result.values = std::move(parsed);
  return result;
}

// Moves an unreadable file aside under a name that is not taken yet; the caller holds the lock.
void moveAside(const std::filesystem::path& file, const std::string& reason) {
  for (int n = 1; n < 10000; ++n) {
    auto target = file;
    target += ".unreadable";
    if (n > 1) target += "." + std::to_string(n);
    // RENAME_NOREPLACE tests and renames in one step, so an earlier file set aside is never
    // overwritten; EEXIST leads to the next number.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      log().error("User defaults file %{public}@ is unreadable (%{public}@); moved it to %{public}@ and started empty",
                  file.string(), reason, target.string());
      return;
    }
    if (errno != EEXIST) break;
  }
  log().error("User defaults file %{public}@ is unreadable (%{public}@) and could not be moved aside: %{public}@",
              file.string(), reason, errnoText(errno));
}

// Writes `text` to a new file beside `file` and renames it over `file`.
bool replaceFile(const std::filesystem::path& file, const std::string& text, std::string& reason) {
  std::string pattern = file.string() + ".XXXXXX";
  Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) {
    reason = errnoText(errno);
    return false;
  }
  auto fail = [&](int error) {
    reason = errnoText(error);
    ::unlink(pattern.c_str());
    return false;
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd.get()) != 0) return fail(errno);
  // Released first so that the destructor does not close the same number again; a late write error
  // can surface here.
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(pattern.c_str(), file.c_str()) != 0) return fail(errno);
  Descriptor dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return true;
}

std::mutex& standardMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Starts as an in-memory store and, like its mutex, is never destroyed, so both remain usable
// during static destruction. Callers must hold standardMutex().
std::shared_ptr<UserDefaults>& standardStore() {
  static auto* store = new std::shared_ptr<UserDefaults>(UserDefaults::inMemory());
  return *store;
}

}  // namespace

UserDefaults::Observation::Observation(Observation&& other) noexcept
    : store_(std::move(other.store_)), id_(std::exchange(other.id_, 0)) {}

UserDefaults::Observation& UserDefaults::Observation::operator=(Observation&& other) noexcept {
  if (this != &other) {
    // Ends the observation held so far; otherwise its callback would stay registered with no
    // handle left to remove it.
    cancel();
    store_ = std::move(other.store_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

UserDefaults::Observation::~Observation() { cancel(); }

// Id 0 means no observation (ids start at 1), so a second call does nothing. The weak pointer lets
// the store die first, and then there is nothing left to erase.
void UserDefaults::Observation::cancel() {
  if (id_ == 0) return;
  if (auto store = store_.lock()) {
    std::lock_guard lock(store->observers_mutex_);
    store->observers_.erase(id_);
  }
  id_ = 0;
  store_.reset();
}

UserDefaults::UserDefaults(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() { return std::make_shared<UserDefaults>(std::nullopt); }

std::filesystem::path UserDefaults::filePath(std::string_view domain) {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME=/x the domain "a" gives /x/murvanekelto/a.json; with only HOME=/home/u it
  // is /home/u/.config/murvanekelto/a.json. Relative values are ignored, and the password database
  // is asked last.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string dir = home && home[0] == '/' ? home : "";
    if (dir.empty()) {
      struct passwd pw {};
      struct passwd* found = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        dir = found->pw_dir;
    }
    if (dir.empty()) throw std::runtime_error("user defaults: no home directory");
    base = std::filesystem::path(dir) / ".config";
  }
  return base / "murvanekelto" / (std::string(domain) + ".json");
}

std::shared_ptr<UserDefaults> UserDefaults::file(std::string_view domain) {
  if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string_view::npos ||
      domain.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("user defaults: not a domain name: " + std::string(domain));
  }
  return atPath(filePath(domain));
}

std::shared_ptr<UserDefaults> UserDefaults::atPath(std::filesystem::path file) {
  return std::make_shared<UserDefaults>(std::move(file));
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::lock_guard lock(standardMutex());
  return standardStore();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
  // Null selects a fresh in-memory store, so standard() never returns null. Observers stay with
  // the old store.
  if (!store) store = inMemory();
  std::lock_guard lock(standardMutex());
  standardStore() = std::move(store);
}

// File times are coarse (a clock tick), so a file rewritten within one tick at the same size
// and inode number could look unchanged: a stamp counts only once the file has been still for a
// while.
static bool settled(std::int64_t mtime_ns) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // A file changed 30 ms ago is not settled, one changed 60 ms ago is. A time in the future gives
  // a negative age and also counts as not settled.
  return now_ns - mtime_ns > 50'000'000;
}

void UserDefaults::refresh() const {
  if (!path_) return;
  if (stamp_) {
    struct stat st {};
    FileStamp now;
    if (::stat(path_->c_str(), &st) == 0) {
      now = FileStamp{st.st_ino, st.st_size,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, true};
    } else if (errno != ENOENT) {
      return;  // cannot look now: keep what we have
    }
    // A missing file leaves `now` at its defaults, which equal the stamp stored for Absent, so a
    // file that is still missing is not opened again.
    if (now == *stamp_ && (!now.present || settled(now.mtime_ns))) return;
  }
  auto read = readFile(*path_);
  FileStamp stamp{read.inode, read.size, read.mtime_ns, read.status != ReadResult::Status::Absent};
  switch (read.status) {
    case ReadResult::Status::Absent:
      values_ = nlohmann::json::object();
      stamp_ = stamp;
      break;
    case ReadResult::Status::Good:
      values_ = std::move(read.values);
      stamp_ = stamp;
      break;
    case ReadResult::Status::Bad: {
      FileLock lock(*path_);
      // Another store may have moved or mended it meanwhile: decide on what is there now.
      auto again = readFile(*path_);
      // Moved only when it is still bad and still the same file. A different bad file is left for
      // the next read, which looks again because the stamp is cleared below.
      if (again.status == ReadResult::Status::Bad && again.inode == read.inode) moveAside(*path_, again.reason);
      if (again.status == ReadResult::Status::Good) {
        values_ = std::move(again.values);
        stamp_ = FileStamp{again.inode, again.size, again.mtime_ns, true};
      } else {
        values_ = nlohmann::json::object();
        stamp_.reset();  // look again next time
      }
      break;
    }
    case ReadResult::Status::Failed:
      // Unreadable for now (permissions, I/O): keep what we had, try again on the next read.
      break;
  }
}

std::optional<nlohmann::json> UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  refresh();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

std::optional<bool> UserDefaults::boolForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integerForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_float()) {
    // 5.0 reads as 5 and 5.5 as absent. The lower bound -2^63 itself fits; the range is tested
    // first because converting a double outside it is undefined behaviour.
    double d = value->get<double>();
    // 2^63 is the first double past the range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool UserDefaults::set(std::string_view key, nlohmann::json value) {
  // JSON has no NaN or infinity; the library would write null in their place.
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    log().error("User defaults: refused a number that is not finite for key %{public}@", key);
    return false;
  }
  if (!write(key, std::move(value))) return false;
  notify(std::string(key));
  return true;
}

bool UserDefaults::removeObject(std::string_view key) {
  // Asked before the write, while the value can still be seen. Removing a missing key still
  // succeeds and, in a file store, rewrites the file.
  bool present = objectForKey(key).has_value();
  if (!write(key, std::nullopt)) return false;
  if (present) notify(std::string(key));
  return true;
}

bool UserDefaults::write(std::string_view key, std::optional<nlohmann::json> value) {
  std::lock_guard lock(mutex_);
  if (!path_) {
    if (value) {
      values_[std::string(key)] = std::move(*value);
    } else {
      values_.erase(std::string(key));
    }
    return true;
  }
  auto fail = [&](const std::string& reason) {
    log().error("User defaults file %{public}@: could not write key %{public}@: %{public}@", path_->string(), key,
                reason);
    return false;
  };
  if (!makeDirectories(path_->parent_path())) return fail("cannot create " + path_->parent_path().string());
  FileLock fileLock(*path_);
  if (!fileLock) return fail("cannot lock: " + errnoText(errno));
  // Reads with readFile rather than refresh(): refresh() may take the file lock itself, and a
  // second lock through another descriptor would wait forever on the one held here.
  auto current = readFile(*path_);
  nlohmann::json values = nlohmann::json::object();
  switch (current.status) {
    case ReadResult::Status::Good:
      values = std::move(current.values);
      break;
    case ReadResult::Status::Bad:
      moveAside(*path_, current.reason);
      break;
    case ReadResult::Status::Failed:
      return fail(current.reason);
    case ReadResult::Status::Absent:
      break;
  }
  if (value) {
    values[std::string(key)] = std::move(*value);
  } else {
    values.erase(std::string(key));
  }
  std::string text = values.dump(2) + "\n";
  if (text.size() > kMaxFileSize) return fail("the file would exceed 1 MiB");
  std::string reason;
  if (!replaceFile(*path_, text, reason)) return fail(reason);
  values_ = std::move(values);
  // Read again, still under the lock, just for the stamp of the new file; without one the next
  // read looks at the file afresh.
  auto written = readFile(*path_);
  if (written.status == ReadResult::Status::Good) {
    stamp_ = FileStamp{written.inode, written.size, written.mtime_ns, true};
  } else {
    stamp_.reset();
  }
  return true;
}

void UserDefaults::notify(const std::string& key) {
  // Callbacks are collected under the mutex and called without it, so they may observe or cancel.
  // The shared pointers keep each one alive, and one already collected still runs if its
  // observation ends meanwhile.
  std::vector<std::shared_ptr<std::function<void()>>> targets;
  {
    std::lock_guard lock(observers_mutex_);
    for (const auto& [id, entry] : observers_) {
      if (entry.first == key) targets.push_back(entry.second);
    }
  }
  for (const auto& target : targets) (*target)();
}

UserDefaults::Observation UserDefaults::observe(std::string key, std::function<void()> onChange) {
  std::lock_guard lock(observers_mutex_);
  auto id = next_observer_++;
  observers_.emplace(id, std::pair{std::move(key), std::make_shared<std::function<void()>>(std::move(onChange))});
  // Needs the store to be owned by a shared_ptr, as the factory functions arrange. Destroying the
  // handle ends the observation, so the caller must keep it.
  return Observation(weak_from_this(), id);
}

}  // namespace foundation
