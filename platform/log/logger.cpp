/*
 * Turns a log call into one formatted entry and hands it to the sink in force for the whole
 * process. Logger::emit copies the current sink pointer under a lock, expands the format and
 * writes without holding that lock. The first use picks the sink from KELTO_LOG; set_sink swaps it
 * later, which is how ScopedCapture diverts entries for its lifetime. Sinks may be called from
 * several threads, so those with state of their own guard it by their own mutex.
 */
#include "platform/log/logger.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace oslog {
namespace {

class StderrSink : public Sink {
 public:
  void write(const Entry& entry) override {
    std::string line = "[" + entry.subsystem + ":" + entry.category + "] " +
                       std::string(level_name(entry.level)) + ": " + entry.message + "\n";
    std::lock_guard lock(mutex_);
    // One write per line so lines of several threads or processes do not interleave.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }

 private:
  std::mutex mutex_;
};

class SyslogSink : public Sink {
 public:
  void write(const Entry& entry) override {
    // Default maps to LOG_NOTICE, which syslog ranks above LOG_INFO.
    int priority = entry.level == Level::Error ? LOG_ERR : entry.level == Level::Info ? LOG_INFO : LOG_NOTICE;
    ::syslog(priority, "[%s:%s] %s", entry.subsystem.c_str(), entry.category.c_str(), entry.message.c_str());
  }
};

class NullSink : public Sink {
 public:
  void write(const Entry&) override {}
};

std::shared_ptr<Sink> initial_sink() {
  const char* choice = std::getenv("KELTO_LOG");
  std::string_view name = choice ? choice : "stderr";
  if (name == "syslog") return syslog_sink();
  if (name == "none") return std::make_shared<NullSink>();
  return stderr_sink();
}

// Never destroyed, like the sinks below: other threads may log while statics are torn down.
std::mutex& sink_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Returns a reference to the shared pointer itself, so callers must hold sink_mutex. On first use
// initial_sink runs inside that lock and must not take it again.
std::shared_ptr<Sink>& current_sink() {
  static auto* sink = new std::shared_ptr<Sink>(initial_sink());
  return *sink;
}

// Returns a copy, so the sink stays alive through a write even if another thread replaces it
// meanwhile.
std::shared_ptr<Sink> sink() {
  std::lock_guard lock(sink_mutex());
  return current_sink();
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Default: return "default";
    case Level::Info: return "info";
    case Level::Error: return "error";
  }
  return "default";
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(sink_mutex());
  std::swap(current_sink(), sink);
  return sink;
}

std::shared_ptr<Sink> stderr_sink() {
  static auto* sink = new std::shared_ptr<Sink>(std::make_shared<StderrSink>());
  return *sink;
}

std::shared_ptr<Sink> syslog_sink() {
  static auto* sink = new std::shared_ptr<Sink>(std::make_shared<SyslogSink>());
  return *sink;
}

void CaptureSink::write(const Entry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

std::vector<Entry> CaptureSink::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> CaptureSink::messages(std::string_view category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (category.empty() || e.category == category) out.push_back(e.message);
  }
  return out;
}

bool CaptureSink::contains(std::string_view message) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.message == message) return true;
  }
  return false;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// The initialiser of previous_ installs sink_, so sink_ must stay declared before previous_ in the
// class.
ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()), previous_(set_sink(sink_)) {}

// Nested captures must end in reverse order, or an ended one is installed again.
ScopedCapture::~ScopedCapture() { set_sink(previous_); }

std::string format_message(std::string_view format, const std::vector<Argument>& args) {
  std::string out;
  std::size_t next = 0;
  auto take = [&]() -> const Argument* { return next < args.size() ? &args[next++] : nullptr; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    // Optional privacy marker.
    enum class Privacy { Unmarked, Public, Private } privacy = Privacy::Unmarked;
    if (format[j] == '{') {
      std::size_t close = format.find('}', j);
      if (close == std::string_view::npos) {
        // Without a closing brace only the percent sign is copied, and scanning goes on at the
        // brace as plain text.
        out += c;
        continue;
      }
      std::string_view marker = format.substr(j + 1, close - j - 1);
      // Any marker but public counts as private, so a misspelt one hides the value.
      privacy = marker == "public" ? Privacy::Public : Privacy::Private;
      j = close + 1;
    }
    if (j >= format.size()) {
      out += format.substr(i);
      break;
    }
    // Length modifiers of an integer ("%ld", "%lld") change nothing here: every integer
    // argument is already 64 bits wide.
    std::size_t k = j;
    while (k < format.size() && format[k] == 'l' && k - j < 2) ++k;
    // In %lx, k stops at x: %l is copied, i lands on l, and the loop goes on with x as plain text.
    if (k > j) {
      if (k < format.size() && format[k] == 'd') {
        j = k;
      } else {
        // Not an integer directive: write it as it stands and consume nothing.
        out += format.substr(i, k - i);
        i = k - 1;
        continue;
      }
    }
    // Taken before the letter is looked at, so an unknown directive still uses up one argument and
    // later ones stay aligned.
    const Argument* arg = take();
    if (format[j] == '@' || format[j] == 's') {
      const auto* text = arg ? std::get_if<std::string_view>(arg) : nullptr;
      if (!text) {
        out += "<invalid>";
      } else if (privacy == Privacy::Public) {
        out += *text;
      } else {
        out += "<private>";
      }
    } else if (format[j] == 'd') {
      // Unlike a text, an unmarked integer is shown; only a private marker hides it.
      const auto* number = arg ? std::get_if<std::int64_t>(arg) : nullptr;
      if (!number) {
        out += "<invalid>";
      } else if (privacy == Privacy::Private) {
        out += "<private>";
      } else {
        out += std::to_string(*number);
      }
    } else {
      out += "<invalid>";
    }
    i = j;
  }
  return out;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

// The text views in args point into the caller's values, so they are expanded into an owned
// message here, before the call returns.
void Logger::emit(Level level, std::string_view format, const std::vector<Argument>& args) const {
  sink()->write(Entry{level, subsystem_, category_, format_message(format, args)});
}

}  // namespace oslog
