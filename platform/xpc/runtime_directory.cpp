/*
 * Picks the directory for service sockets and builds socket paths inside it, returning either a
 * path or a readable error. socketPathForService vets the name, asks runtimeDirectory for the
 * folder and then checks the final length. runtimeDirectory takes a candidate from the
 * environment, /run/user or /tmp and lets checkPrivateDirectory judge it. Nothing is cached, so a
 * later call sees changes in the environment and on disk.
 */
#include "platform/xpc/runtime_directory.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace xpc {

std::expected<std::filesystem::path, std::string> checkPrivateDirectory(const std::filesystem::path& dir, bool create,
                                                                      bool exact_mode) {
  struct stat st {};
  // lstat describes a symbolic link itself, so the link can be refused below; stat would report on
  // its target instead.
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return std::unexpected("runtime directory " + dir.string() + " is missing");
    // EEXIST is tolerated because another process may create the folder after the first lstat. The
    // second lstat puts whatever is there through the same checks.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("cannot create runtime directory " + dir.string() + ": " + std::strerror(errno));
    }
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("cannot examine runtime directory " + dir.string());
  }
  if (S_ISLNK(st.st_mode)) return std::unexpected("runtime directory " + dir.string() + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return std::unexpected("runtime directory " + dir.string() + " is not a directory");
  if (st.st_uid != ::geteuid()) return std::unexpected("runtime directory " + dir.string() + " belongs to another user");
  // The mask keeps the setuid, setgid and sticky bits, so an exact check refuses 01700 as well as
  // 0755.
  mode_t mode = st.st_mode & 07777;
  if ((mode & 0022) != 0) return std::unexpected("runtime directory " + dir.string() + " is writable by other users");
  if (exact_mode && mode != 0700) return std::unexpected("runtime directory " + dir.string() + " must have mode 0700");
  return dir;
}

std::expected<std::filesystem::path, std::string> runtimeDirectory() {
  // A relative folder would name another place in each working directory: peers would not meet.
  auto absolute = [](const char* variable, const char* value) -> std::expected<std::filesystem::path, std::string> {
    if (value[0] != '/') return std::unexpected(std::string(variable) + " " + value + " is not an absolute path");
    return std::filesystem::path(value);
  };
  // An empty variable counts as unset. A non-empty one is final: if its folder is refused, the
  // error is returned and no later candidate is tried.
  if (const char* override_dir = std::getenv(kRuntimeDirectoryVariable); override_dir && *override_dir) {
    auto dir = absolute(kRuntimeDirectoryVariable, override_dir);
    if (!dir) return dir;
    return checkPrivateDirectory(*dir, /*create=*/true, /*exact_mode=*/true);
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    auto dir = absolute("XDG_RUNTIME_DIR", xdg);
    if (!dir) return dir;
    return checkPrivateDirectory(*dir, /*create=*/false, /*exact_mode=*/false);
  }
  auto uid = std::to_string(::geteuid());
  // Here alone a refusal is dropped and the next candidate gets its turn.
  if (auto run_user = checkPrivateDirectory("/run/user/" + uid, false, true)) return run_user;
  return checkPrivateDirectory("/tmp/kelto-" + uid, /*create=*/true, /*exact_mode=*/true);
}

std::expected<std::filesystem::path, std::string> socketPathForService(std::string_view service_name) {
  if (service_name.empty() || service_name == "." || service_name == ".." ||
      service_name.find('/') != std::string_view::npos || service_name.find('\0') != std::string_view::npos) {
    return std::unexpected("invalid service name");
  }
  auto dir = runtimeDirectory();
  if (!dir) return dir;
  auto path = *dir / std::string(service_name);
  // One byte of sun_path is kept for the terminating NUL.
  constexpr std::size_t kMax = sizeof(sockaddr_un::sun_path) - 1;
  if (path.native().size() > kMax) {
    return std::unexpected("socket path " + path.string() + " is " + std::to_string(path.native().size()) +
                           " bytes long; a Unix socket path holds at most " + std::to_string(kMax));
  }
  return path;
}

}  // namespace xpc
