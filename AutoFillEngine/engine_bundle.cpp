#include "AutoFillEngine/engine_bundle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace AutoFillEngine {
namespace {

std::optional<foundation::Bundle> findEngineBundle() {
  const foundation::Bundle& main = foundation::Bundle::main();
  // The main bundle's resources, then those of the bundle with the engine's code (the main
  // bundle too: the engine is linked in statically), then the main bundle's own folder.
  std::vector<std::optional<std::filesystem::path>> candidates = {main.resourcePath(), main.resourcePath(),
                                                                  main.bundlePath()};
  const std::string name = std::string(kEngineBundleName) + ".bundle";
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (!candidate || !std::filesystem::is_directory(*candidate, ec)) continue;
    if (auto bundle = foundation::Bundle::open(*candidate / name)) return bundle;
  }
  return std::nullopt;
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
