#pragma once

// The engine's resource bundle, "AutoFillEngine_AutoFillEngine.bundle", which holds its
// localisation tables (the English texts are their keys). Every program that links the engine
// carries it in the Resources/ folder beside its executable (CMake: kelto_engine_resources).

#include <string>
#include <string_view>

#include "platform/foundation/bundle.h"

namespace AutoFillEngine {

inline constexpr std::string_view kEngineBundleName = "AutoFillEngine_AutoFillEngine";

// The bundle, searched once on first use in the main bundle's resource folder, then the
// resource folder of the bundle holding the engine's code, then the main bundle's folder.
// Found in none: "unable to find bundle named AutoFillEngine_AutoFillEngine" on standard
// error, and the process aborts.
const foundation::Bundle& engineBundle();

// `key` looked up in the engine bundle's default table for the current language; the key
// itself when there is no translation.
std::string engineLocalizedString(std::string_view key);

}  // namespace AutoFillEngine
