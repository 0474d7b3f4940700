/*
 * Finds test material under a root that is worked out anew on each call, and reads whole files;
 * the lookup and the message for a missing file share that root, so the message names the folder
 * searched.
 */
#include "testing/shared_testdata.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

std::filesystem::path testdata_root() {
  // A variable set to the empty string counts as unset.
  if (const char* env = std::getenv("KELTO_SHARED_TESTDATA"); env != nullptr && *env != '\0') {
    return env;
  }
  return KELTO_DEFAULT_SHARED_TESTDATA;
}

}  // namespace

std::optional<std::filesystem::path> shared_testdata(std::string_view relative) {
  std::filesystem::path path = testdata_root() / relative;
  // With the error code, a failing lookup gives false instead of an exception.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::string missing_testdata_message(std::string_view relative) {
  return "published test data " + std::string(relative) + " not found under " +
         testdata_root().string() + " (set KELTO_SHARED_TESTDATA to its folder)";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

}  // namespace testsupport
