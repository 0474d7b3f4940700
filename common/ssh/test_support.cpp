/*
 * Reads the committed key fixtures from disk and hands key text to the ssh-keygen program for a
 * second reading. Each such check writes its text to a scratch file, runs one shell command on
 * that path and drops the folder on return.
 */
#include "common/ssh/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testing/process.h"
#include "testing/shared_testdata.h"

namespace ssh::testing {
namespace {

// Strips the whole run of trailing CR and LF, so "key\r\n\n" becomes "key"; an empty text stays
// empty.
std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A scratch folder of its own for one file, removed on scope exit.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view content) {
    char dir[] = "/tmp/ssh-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so `dir` has to be a writable array and holds the real
    // name only after this call.
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    dir_ = dir;
    path_ = dir_ / "key";
    // The temporary stream is closed at the end of this statement, so its buffer is flushed before
    // ssh-keygen opens the path.
    std::ofstream(path_, std::ios::binary) << content;
    chmod(path_.c_str(), 0600);  // ssh-keygen reads no private key that others may read
  }
  ~ScratchFile() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dir_, path_;
};

}  // namespace

std::string fixture(std::string_view name) {
  return testsupport::read_file(std::filesystem::path(KELTO_SSH_TESTDATA_DIR) / name);
}

std::string fixture_public_line(std::string_view kind) { return without_line_end(fixture(std::string(kind) + ".pub")); }

std::string fixture_passphrase() { return fixture("passphrase.txt"); }

bool have_ssh_keygen() { return testsupport::run_command("command -v ssh-keygen >/dev/null 2>&1").succeeded; }

std::optional<std::string> ssh_keygen_public(std::string_view key_text, std::string_view passphrase) {
  const ScratchFile file(key_text);
  std::string command = "ssh-keygen -y -f " + testsupport::shell_quoted(file.path().string());
  // -P '' keeps ssh-keygen from asking on a terminal when the key turns out to be encrypted.
  command += " -P " + testsupport::shell_quoted(passphrase) + " 2>/dev/null";
  auto result = testsupport::run_command(command);
  // A wrong pass phrase and a malformed key end alike here, since stderr is discarded.
  if (!result.succeeded) return std::nullopt;
  return without_line_end(std::move(result.output));
}

bool ssh_keygen_accepts_public(std::string_view public_line) {
  const ScratchFile file(public_line);
  return testsupport::run_command("ssh-keygen -l -f " + testsupport::shell_quoted(file.path().string()) +
                                  " >/dev/null 2>&1")
      .succeeded;
}

}  // namespace ssh::testing
