/*
 * Decides which macOS version the process behaves as. currentOSVersion prefers the override that
 * ScopedOSVersion sets, then the environment's version, which is read and parsed once. The
 * override is shared by all threads and guarded by one mutex.
 */
#include "platform/authentication_services/os_version.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log/logger.h"

namespace authentication_services {
namespace {

}  // namespace

std::optional<OSVersion> parseOSVersion(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t pos = 0;
  while (count < 3) {
    std::size_t digits = 0;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    parts[count++] = value;
    if (pos == text.size()) return OSVersion{parts[0], parts[1], parts[2]};
    if (text[pos] != '.') return std::nullopt;
    ++pos;
  }
  return std::nullopt;
}

namespace {

// The static is initialised on the first call, so a later change of the variable goes unseen.
OSVersion environmentVersion() {
  static const OSVersion version = [] {
    const char* text = std::getenv("KELTO_OS_VERSION");
    if (!text) return OSVersion{};
    if (auto parsed = parseOSVersion(text)) return *parsed;
    oslog::Logger("authentication_services", "os-version")
        .error("KELTO_OS_VERSION %{public}@ is not a version; running as 15.0", std::string_view(text));
    return OSVersion{};
  }();
  return version;
}

std::mutex& overrideMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hands out a reference: hold overrideMutex() for as long as it is used.
std::optional<OSVersion>& overrideVersion() {
  static std::optional<OSVersion> version;
  return version;
}

}  // namespace

OSVersion currentOSVersion() {
  {
    std::lock_guard lock(overrideMutex());
    if (overrideVersion()) return *overrideVersion();
  }
  return environmentVersion();
}

bool isMacOS15OrLater() { return currentOSVersion() >= OSVersion{15, 0, 0}; }

ScopedOSVersion::ScopedOSVersion(OSVersion version) {
  std::lock_guard lock(overrideMutex());
  had_previous_ = overrideVersion().has_value();
  previous_ = overrideVersion().value_or(OSVersion{});
  overrideVersion() = version;
}

// Puts back the state saved at construction, so nested objects must end in reverse order.
ScopedOSVersion::~ScopedOSVersion() {
  std::lock_guard lock(overrideMutex());
  overrideVersion() = had_previous_ ? std::optional(previous_) : std::nullopt;
}

}  // namespace authentication_services
