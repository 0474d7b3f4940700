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
  std::vector<std::filesystem::path> candidates;
  if (auto dir = main.bundlePath()) {
    // The main bundle's resources, then those of the bundle with the engine's code (the same
    // program here: the engine is linked in statically), then the main bundle's own folder.
    candidates.push_back(*dir / "Resources");
    candidates.push_back(*dir / "Resources");
    candidates.push_back(*dir);
  }
  std::error_code ec;
  const std::string name = std::string(kEngineBundleName) + ".bundle";
  for (const auto& candidate : candidates) {
    if (!std::filesystem::is_directory(candidate, ec)) continue;
    if (std::filesystem::is_directory(candidate / name, ec)) return foundation::Bundle::atPath(candidate / name);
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

std::string engineLocalizedString(std::string_view key) {
  (void)engineBundle();
  return std::string(key);
}

}  // namespace AutoFillEngine
