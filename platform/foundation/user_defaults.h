#pragma once

// User defaults: a key-value store of the user's settings (JSON values), in memory or in a file.
//
// The file store of a domain is `$XDG_CONFIG_HOME/murvanekelto/<domain>.json` (`~/.config` when
// XDG_CONFIG_HOME is unset or not absolute), one JSON object. Every read sees the file as it is
// (re-read when it changed), so several stores and processes can share one file. A write takes an
// advisory lock (`<domain>.json.lock`), re-reads the file, changes its one key and replaces the
// file (temporary file and rename, mode 0600 in a 0700 directory): other keys are never lost.
// A file that does not parse, is not an object or exceeds 1 MiB moves aside to
// `<domain>.json.unreadable` (then `.unreadable.2`, `.3`, ...) with one logged error, and the
// store starts empty: nothing is overwritten silently.
//
// `standard()` is the store the program chose at start (`setStandard`); until one is chosen it is
// an in-memory store, so tests and tools never touch the user's configuration.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
 public:
  // Ends an observation when destroyed.
  class Observation {
   public:
    Observation() = default;
    Observation(Observation&&) noexcept;
    Observation& operator=(Observation&&) noexcept;
    ~Observation();
    void cancel();

   private:
    friend class UserDefaults;
    Observation(std::weak_ptr<UserDefaults> store, std::uint64_t id) : store_(std::move(store)), id_(id) {}
    std::weak_ptr<UserDefaults> store_;
    std::uint64_t id_ = 0;
  };

  // A store that lives in memory only.
  static std::shared_ptr<UserDefaults> inMemory();
  // The file store of `domain` (a plain file name such as "com.murvanekelto.desktop.autofill";
  // throws std::invalid_argument for one with a "/" or that is "", "." or "..").
  static std::shared_ptr<UserDefaults> file(std::string_view domain);
  // A file store at an explicit path (tests).
  static std::shared_ptr<UserDefaults> atPath(std::filesystem::path file);
  // Where the file store of `domain` lives.
  static std::filesystem::path filePath(std::string_view domain);

  // The program's store (see above); `setStandard` replaces it.
  static std::shared_ptr<UserDefaults> standard();
  static void setStandard(std::shared_ptr<UserDefaults> store);

  // The value under `key`, of any JSON type.
  std::optional<nlohmann::json> objectForKey(std::string_view key) const;
  // Typed reads: a value of another type reads as absent, so the caller's default applies.
  std::optional<bool> boolForKey(std::string_view key) const;
  // A whole number (also one written as 5.0) that fits 64 bits.
  std::optional<std::int64_t> integerForKey(std::string_view key) const;
  std::optional<double> doubleForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;

  // Stores `value` under `key` and tells the key's observers. Returns false, with a logged error,
  // when the file could not be written (the value is then not stored) or the value is a number
  // that is not finite.
  bool set(std::string_view key, nlohmann::json value);
  // Removes `key` (observers are told when it was present).
  bool removeObject(std::string_view key);

  // Calls `onChange` after every write of `key` through this store, on the writing thread.
  [[nodiscard]] Observation observe(std::string key, std::function<void()> onChange);

  // The file behind the store, none in memory.
  const std::optional<std::filesystem::path>& path() const { return path_; }

  explicit UserDefaults(std::optional<std::filesystem::path> path);

 private:
  struct FileStamp {
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtime_ns = 0;
    bool present = false;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };

  // Brings `values_` up to date with the file (caller holds mutex_).
  void refresh() const;
  bool write(std::string_view key, std::optional<nlohmann::json> value);
  void notify(const std::string& key);

  std::optional<std::filesystem::path> path_;
  mutable std::mutex mutex_;
  mutable nlohmann::json values_ = nlohmann::json::object();
  mutable std::optional<FileStamp> stamp_;

  std::mutex observers_mutex_;
  std::uint64_t next_observer_ = 1;
  std::map<std::uint64_t, std::pair<std::string, std::shared_ptr<std::function<void()>>>> observers_;
};

}  // namespace foundation
