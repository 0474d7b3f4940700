/*
 * Builds shell command lines for the oracle scripts and runs them as child processes through
 * testsupport::run_command. The two oracle functions check that their runtime works and hand back
 * a command string, which ask then runs with the requests on stdin. Setup problems come back as
 * the error text of the expected, while ask throws.
 */
#include "common/mldsa/oracle_client.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "testing/process.h"

namespace mldsa::testing {
namespace {

// The command's standard output and whether it exited with status 0.
std::pair<std::string, bool> run(const std::string& command) {
  auto result = testsupport::run_command(command);
  return {std::move(result.output), result.succeeded};
}

const std::string kTestdata = KELTO_MLDSA_TESTDATA_DIR;

}  // namespace

std::string shell_quoted(const std::string& text) { return testsupport::shell_quoted(text); }

std::expected<std::string, std::string> command_output(const std::string& command) {
  auto [output, ok] = run(command);
  if (!ok) return std::unexpected("command failed: " + command);
  return output;
}

std::expected<std::string, std::string> noble_modules() {
  // The && makes the status non-zero when either tool is missing.
  if (!run("command -v node >/dev/null && command -v npm >/dev/null").second) {
    return std::unexpected("node or npm is not installed");
  }
  auto [modules, ok] = run(shell_quoted(kTestdata + "/install_noble.sh") + " " +
                           shell_quoted(KELTO_MLDSA_NPM_PREFIX) + " 2>/dev/null");
  while (!modules.empty() && modules.back() == '\n') modules.pop_back();
  // The script prints the folder on stdout. Its newline is trimmed because noble_oracle quotes the
  // path as one word, and an empty path counts as failure even with status 0.
  if (!ok || modules.empty()) {
    return std::unexpected("@noble/post-quantum 0.8.0 could not be installed (no network?)");
  }
  return modules;
}

std::expected<std::string, std::string> noble_oracle() {
  auto modules = noble_modules();
  if (!modules) return modules;
  return "node " + shell_quoted(kTestdata + "/noble_oracle.mjs") + " " + shell_quoted(*modules);
}

std::expected<std::string, std::string> python_oracle() {
  const std::string command = "python3 " + shell_quoted(kTestdata + "/python_oracle.py");
  // The probe argument belongs to this check alone; the returned command goes without it.
  if (!run(command + " probe >/dev/null 2>&1").second) {
    return std::unexpected("the python3 on PATH has no cryptography with ML-DSA");
  }
  return command;
}

nlohmann::json ask(const std::string& oracle, const nlohmann::json& requests) {
  auto result = testsupport::run_command(oracle, requests.dump());
  if (!result.succeeded) throw std::runtime_error("oracle failed: " + oracle);
  // Output that is not valid JSON makes parse throw its own exception type.
  return nlohmann::json::parse(result.output);
}

}  // namespace mldsa::testing
