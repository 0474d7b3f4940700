#pragma once

// The system log: `Logger(subsystem, category)` with the info, default and error levels, and
// the privacy rule of its formats. "%{public}@" writes a text argument in clear; "%@" and
// "%{private}@" write "<private>"; "%d", "%ld" and "%lld" (and "%{public}d") write an integer. Everything that
// may hold a user's data is therefore hidden unless the call site marks it public.
//
// Lines go to one process-wide sink: stderr (the default, or KELTO_LOG=stderr), syslog
// (KELTO_LOG=syslog), nothing (KELTO_LOG=none), or a capture sink installed by a test.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace oslog {

enum class Level { Default, Info, Error };

std::string_view level_name(Level level);

struct Entry {
  Level level;
  std::string subsystem;
  std::string category;
  std::string message;
  friend bool operator==(const Entry&, const Entry&) = default;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Entry& entry) = 0;
};

// Replaces the process-wide sink; returns the previous one. Thread-safe.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);

std::shared_ptr<Sink> stderr_sink();
std::shared_ptr<Sink> syslog_sink();

// Keeps every entry; for tests.
class CaptureSink : public Sink {
 public:
  void write(const Entry& entry) override;
  std::vector<Entry> entries() const;
  // Messages only, in order, optionally of one category.
  std::vector<std::string> messages(std::string_view category = {}) const;
  bool contains(std::string_view message) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Installs a CaptureSink for its lifetime and puts the previous sink back afterwards.
class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
  CaptureSink& sink() { return *sink_; }

 private:
  std::shared_ptr<CaptureSink> sink_;
  std::shared_ptr<Sink> previous_;
};

// One formatted argument: a text or an integer.
using Argument = std::variant<std::string_view, std::int64_t>;

// Expands `format` with `args` by the rules above. A directive whose argument is missing or of
// the other kind writes "<invalid>", so a wrong call site never prints what it should not.
std::string format_message(std::string_view format, const std::vector<Argument>& args);

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  template <class... Args>
  void info(std::string_view format, const Args&... args) const {
    emit(Level::Info, format, {to_argument(args)...});
  }
  template <class... Args>
  void error(std::string_view format, const Args&... args) const {
    emit(Level::Error, format, {to_argument(args)...});
  }
  // The default level (os_log's plain log call).
  template <class... Args>
  void log(std::string_view format, const Args&... args) const {
    emit(Level::Default, format, {to_argument(args)...});
  }

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  template <class T>
  static Argument to_argument(const T& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      return static_cast<std::int64_t>(value);
    } else {
      static_assert(std::is_convertible_v<const T&, std::string_view>,
                    "log arguments are texts or integers; write a flag as \"true\"/\"false\"");
      return std::string_view(value);
    }
  }
  void emit(Level level, std::string_view format, const std::vector<Argument>& args) const;

  std::string subsystem_;
  std::string category_;
};

}  // namespace oslog
