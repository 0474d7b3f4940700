#pragma once

// Child processes for tests and benchmarks that consult independent tools (ssh-keygen, Python
// libraries, node): a shell command's output and exit status.

#include <string>
#include <string_view>

namespace testsupport {

struct CommandResult {
  std::string output;  // standard output
  bool succeeded;      // exited with status 0
};

// Runs `command` with /bin/sh; its standard input is `input` (through a temporary file).
CommandResult run_command(const std::string& command, std::string_view input = {});

// Quotes a text as one shell word.
std::string shell_quoted(std::string_view text);

}  // namespace testsupport
