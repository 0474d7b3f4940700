/*
 * Runs shell commands through popen and collects what they print, passing any input by way of a
 * temporary file because the pipe only reads.
 */
#include "testing/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

// A single quote can't stand inside single quotes, so it closes the word, adds an escaped quote
// and reopens: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult run_command(const std::string& command, std::string_view input) {
  std::string full = command;
  std::string input_path;
  // With empty input nothing is redirected, and the command inherits this process's standard
  // input.
  if (!input.empty()) {
    char path[] = "/tmp/kelto-command-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {"", false};
    close(fd);
    input_path = path;
    std::ofstream(input_path, std::ios::binary) << input;
    // The parentheses give the file to the whole command; in a | b the redirection would otherwise
    // bind to b.
    full = "(" + command + ") < " + shell_quoted(input_path);
  }
  CommandResult result{"", false};
  if (FILE* pipe = popen(full.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.output.append(buffer, n);
    result.succeeded = pclose(pipe) == 0;
  }
  if (!input_path.empty()) std::filesystem::remove(input_path);
  return result;
}

}  // namespace testsupport
