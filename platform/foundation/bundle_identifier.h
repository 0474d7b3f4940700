#pragma once

#include <optional>
#include <string>

#include "platform/foundation/bundle.h"

namespace foundation {

// The bundle's identifier: the text under "CFBundleIdentifier" in its information dictionary.
inline std::optional<std::string> bundleIdentifier(const Bundle& bundle) {
  return bundle.stringForInfoKey("CFBundleIdentifier");
}

}  // namespace foundation
