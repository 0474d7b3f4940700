#pragma once

// Test support: reads a QR code's SVG back with decoders nobody here wrote. rsvg-convert renders
// it to PNG and `zbarimg --raw -Sbinary` prints the symbol's bytes. Only standard output is
// read: without a system bus zbarimg complains on standard error.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/process.h"

namespace qr::testing {

inline bool zbar_tools_present() {
  return testsupport::run_command("command -v rsvg-convert && command -v zbarimg").succeeded;
}

inline constexpr const char* kMissingTools = "rsvg-convert and zbarimg are needed (packages librsvg2-bin, zbar-tools)";

// The decoded bytes, or nothing when a tool fails or finds no symbol.
inline std::optional<std::string> read_back(const std::string& svg) {
  std::string folder = (std::filesystem::temp_directory_path() / "files-qr-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return std::nullopt;
  const std::string png = testsupport::shell_quoted(folder + "/code.png");
  auto result = testsupport::run_command(
      "rsvg-convert -o " + png + " 2>/dev/null && zbarimg --raw -Sbinary -q " + png + " 2>/dev/null", svg);
  std::filesystem::remove_all(folder);
  if (!result.succeeded) return std::nullopt;
  return std::move(result.output);
}

}  // namespace qr::testing
