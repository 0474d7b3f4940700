#pragma once

// Test support: reads a QR code's SVG back with decoders nobody here wrote. rsvg-convert renders
// it to PNG and `zbarimg --raw -Sbinary` prints the symbol's bytes. Only standard output is
// read: without a system bus zbarimg complains on standard error.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace qr::testing {

inline bool zbar_tools_present() {
  return std::system("command -v rsvg-convert >/dev/null 2>&1 && command -v zbarimg >/dev/null 2>&1") == 0;
}

inline constexpr const char* kMissingTools = "rsvg-convert and zbarimg are needed (packages librsvg2-bin, zbar-tools)";

// The decoded bytes, or nothing when a tool fails or finds no symbol.
inline std::optional<std::string> read_back(const std::string& svg) {
  std::string folder_template = (std::filesystem::temp_directory_path() / "files-qr-XXXXXX").string();
  if (mkdtemp(folder_template.data()) == nullptr) return std::nullopt;
  const std::filesystem::path folder = folder_template;
  std::ofstream(folder / "code.svg", std::ios::binary) << svg;
  const std::string png = (folder / "code.png").string();
  const std::string command = "rsvg-convert -o '" + png + "' '" + (folder / "code.svg").string() +
                              "' 2>/dev/null && zbarimg --raw -Sbinary -q '" + png + "' 2>/dev/null";
  std::optional<std::string> out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
    if (pclose(pipe) == 0) out = std::move(bytes);
  }
  std::filesystem::remove_all(folder);
  return out;
}

}  // namespace qr::testing
