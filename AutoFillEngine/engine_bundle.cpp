#include "AutoFillEngine/engine_bundle.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace AutoFillEngine {
namespace {

std::optional<foundation::Bundle> findEngineBundle() {
  const foundation::Bundle& main = foundation::Bundle::main();
  // The engine is linked in statically: the bundle with its code is the main bundle too.
  return foundation::findResourceBundle(kEngineBundleName, main,
                                        foundation::Bundle::containing(reinterpret_cast<const void*>(&engineBundle)));
}

}  // namespace

const foundation::Bundle& engineBundle() {
  static const foundation::Bundle* bundle = [] {
    auto found = findEngineBundle();
    if (!found) {
      std::fputs("unable to find bundle named AutoFillEngine_AutoFillEngine\n", stderr);
      std::abort();
    }
    return new foundation::Bundle(std::move(*found));
  }();
  return *bundle;
}

std::string engineLocalizedString(std::string_view key) { return engineBundle().localizedString(key, key); }

}  // namespace AutoFillEngine
