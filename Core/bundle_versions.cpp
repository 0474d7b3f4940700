/*
 * Reads two info-dictionary texts of a bundle, each with its own fallback, and joins them for
 * display as version and build.
 */
#include "Core/bundle_versions.h"

namespace Core {

std::string versionNumber(const foundation::Bundle& bundle) {
  return bundle.stringForInfoKey("CFBundleShortVersionString").value_or("0.0.0");
}

std::string buildNumber(const foundation::Bundle& bundle) { return bundle.stringForInfoKey("CFBundleVersion").value_or("0"); }

std::string fullAppVersion(const foundation::Bundle& bundle) {
  return versionNumber(bundle) + " (" + buildNumber(bundle) + ")";
}

}  // namespace Core
