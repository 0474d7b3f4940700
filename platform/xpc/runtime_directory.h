#pragma once

// Where service sockets live: the user's private runtime directory.
//
//   1. $KELTO_RUNTIME_DIR when set (tests: a folder of their own, so parallel tests never meet);
//      created with mode 0700 when missing.
//   2. $XDG_RUNTIME_DIR when set.
//   3. /run/user/<uid> when it exists, is owned by the uid and has mode 0700.
//   4. /tmp/kelto-<uid>, created with mode 0700 when missing.
// 1 and 2 must be absolute paths. The folder must be a real directory (not a symbolic link) owned by the effective uid; one
// that another user can write, or (for 1, 3 and 4) any mode other than 0700, is refused.
// The socket of a service is <folder>/<service name>, mode 0600.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace xpc {

inline constexpr const char* kRuntimeDirectoryVariable = "KELTO_RUNTIME_DIR";

std::expected<std::filesystem::path, std::string> runtimeDirectory();

// The socket path of `service_name`, refused when the name is not a plain file name or the
// path is longer than a Unix socket address can hold.
std::expected<std::filesystem::path, std::string> socketPathForService(std::string_view service_name);

// The check behind runtimeDirectory for one candidate: `create` makes it (0700) if missing;
// `exact_mode` demands 0700 rather than only "not writable by others".
std::expected<std::filesystem::path, std::string> checkPrivateDirectory(const std::filesystem::path& dir, bool create,
                                                                      bool exact_mode);

}  // namespace xpc
