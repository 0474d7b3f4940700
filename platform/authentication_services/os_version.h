#pragma once

// The one switch for every "macOS 15 or later" of the system (the extension and its screens).
// The version is 15.0 unless the environment's KELTO_OS_VERSION gives another ("14", "14.4",
// "15.1.2"); a test sets one for its scope with ScopedOSVersion.

#include <compare>
#include <optional>
#include <string_view>

namespace authentication_services {

struct OSVersion {
  int major = 15;
  int minor = 0;
  int patch = 0;
  friend auto operator<=>(const OSVersion&, const OSVersion&) = default;
};

// "M", "M.m" or "M.m.p" (1 to 4 digits each), or nothing.
std::optional<OSVersion> parseOSVersion(std::string_view text);

// The version the process runs as (see above). A KELTO_OS_VERSION that is not a version is
// reported once on the log and ignored.
OSVersion currentOSVersion();

bool isMacOS15OrLater();

// Sets the version for the life of the object (tests); nests, and restores the one before.
class ScopedOSVersion {
 public:
  explicit ScopedOSVersion(OSVersion version);
  ~ScopedOSVersion();
  ScopedOSVersion(const ScopedOSVersion&) = delete;
  ScopedOSVersion& operator=(const ScopedOSVersion&) = delete;

 private:
  bool had_previous_;
  OSVersion previous_;
};

}  // namespace authentication_services
