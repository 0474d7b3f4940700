#include "DesignSystem/module_bundle.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace DesignSystem {
namespace {

std::atomic<std::size_t> searches{0};

}  // namespace

foundation::Bundle locateModuleBundle(const foundation::Bundle& main, const foundation::Bundle& code) {
  ++searches;
  auto bundle = foundation::findResourceBundle(kBundleName, main, code);
  if (!bundle) {
    std::fprintf(stderr, "unable to find bundle named %s\n", std::string(kBundleName).c_str());
    std::abort();
  }
  return std::move(*bundle);
}

const foundation::Bundle& moduleBundle() {
  static std::once_flag once;
  static const foundation::Bundle* bundle = nullptr;  // kept for the life of the process
  std::call_once(once, [] {
    // This library's code is linked into the program, so its bundle is normally the main one.
    bundle = new foundation::Bundle(locateModuleBundle(
        foundation::Bundle::main(), foundation::Bundle::containing(reinterpret_cast<const void*>(&moduleBundle))));
  });
  return *bundle;
}

std::size_t moduleBundleSearches() { return searches.load(); }

}  // namespace DesignSystem
