/*
 * Finds a bundle's directory and loads its Info.json, starting from the running executable, a code
 * address or a resource name. `atPath` does the loading for both the main bundle and a shared
 * library's folder, and a file that can't be used leaves the dictionary absent instead of raising
 * an error. The main bundle is built once and is also what `containing` falls back to when it
 * can't place an address.
 */
#include "platform/foundation/bundle.h"

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace foundation {
namespace {

constexpr std::uintmax_t kMaxInfoFileSize = 1 << 20;

std::optional<nlohmann::json> read_info(const std::filesystem::path& directory) {
  auto file = directory / "Info.json";
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  // A missing file sets `ec` and ends here. The limit is inclusive: 1048576 bytes are still read,
  // one more is refused.
  if (ec || size > kMaxInfoFileSize) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto info = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Invalid JSON parses to a discarded value, which is not an object, so this one test rejects
  // both broken text and valid JSON such as [1].
  if (!info.is_object()) return std::nullopt;
  return info;
}

std::optional<std::filesystem::path> own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

}  // namespace

Bundle Bundle::withInfoDictionary(nlohmann::json info, std::optional<std::filesystem::path> executable) {
  Bundle bundle;
  if (info.is_object()) bundle.info_ = std::move(info);
  bundle.executable_ = std::move(executable);
  return bundle;
}

Bundle Bundle::atPath(const std::filesystem::path& directory, std::optional<std::filesystem::path> executable) {
  Bundle bundle;
  bundle.directory_ = directory;
  bundle.executable_ = std::move(executable);
  bundle.info_ = read_info(directory);
  return bundle;
}

const Bundle& Bundle::main() {
  // Initialised on the first call, even when threads race for it; later calls return the same
  // object.
  static const Bundle bundle = [] {
    auto executable = own_executable();
    if (!executable) return Bundle{};
    return atPath(executable->parent_path(), executable);
  }();
  return bundle;
}

Bundle Bundle::containing(const void* address) {
  const Bundle& program = main();
  Dl_info info{};
  // dladdr returns 0 when no loaded object contains the address.
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return program;
  const std::filesystem::path file = info.dli_fname;
  std::error_code ec;
  // Compares the files themselves, not their spelling, since the loader may report the program by
  // a relative path. If the comparison fails with an error it yields false, and the lookup goes on
  // as for a library.
  if (program.executablePath() && std::filesystem::equivalent(file, *program.executablePath(), ec)) return program;
  // Symbolic links are resolved, so the bundle is the folder of the real library file, not of a
  // link to it.
  auto library = std::filesystem::weakly_canonical(file, ec);
  if (ec) return program;
  return atPath(library.parent_path(), library);
}

std::optional<Bundle> findResourceBundle(std::string_view name, const Bundle& main, const Bundle& code) {
  // Order matters, as the first folder that opens wins: a copy in the main bundle's resources
  // hides one shipped beside the code.
  const std::optional<std::filesystem::path> candidates[] = {main.resourcePath(), code.resourcePath(),
                                                             main.bundlePath()};
  const std::string folder = std::string(name) + ".bundle";
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    if (auto bundle = Bundle::open(*candidate / folder)) return bundle;
  }
  return std::nullopt;
}

std::optional<std::string> Bundle::stringForInfoKey(const std::string& key) const {
  if (!info_) return std::nullopt;
  auto it = info_->find(key);
  // No conversion takes place: "45" is returned, while the number 45 gives nothing, just like a
  // missing key.
  if (it == info_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace foundation
