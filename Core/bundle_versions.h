#pragma once

// The version texts of a bundle, for the extension's configuration screen.

#include <string>

#include "platform/foundation/bundle.h"

namespace Core {

// "CFBundleShortVersionString" when it is a text, else "0.0.0".
std::string versionNumber(const foundation::Bundle& bundle);
// "CFBundleVersion" when it is a text, else "0".
std::string buildNumber(const foundation::Bundle& bundle);
// "<version> (<build>)", for example "1.2.3 (45)".
std::string fullAppVersion(const foundation::Bundle& bundle);

}  // namespace Core
