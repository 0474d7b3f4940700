/*
 * Builds variants of a signed program and runs them as child processes, so that code-identity
 * checks have real executables and live pids to look at. make_peer_copy puts a fresh copy into a
 * scratch folder and re-signs, strips or alters it; RunningPeer then starts such a copy and holds
 * the write end of its standard input, which keeps the child alive until the object is destroyed.
 * A step that fails throws std::runtime_error.
 */
#include "platform/security/test_peer.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/security/code_signing.h"

namespace security::testing {
namespace {

// The folder is named by pid, so test processes running side by side do not replace each other's
// copies. Mode 0755 lets a peer started under another uid reach its executable.
std::filesystem::path scratch() {
  std::filesystem::path dir = std::filesystem::path(KELTO_TEST_SCRATCH) / std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  // Opens up only the parents that are themselves called "scratch": for /b/scratch/123 it changes
  // /b/scratch and stops at /b.
  for (auto p = dir.parent_path(); p != p.root_path() && p.filename() == "scratch"; p = p.parent_path()) {
    std::filesystem::permissions(p, std::filesystem::perms(0755));
  }
  return dir;
}

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The entitlement is the team, a dot and the identifier, so a variant that changes the identifier
// has to change both.
CodeIdentity peer_identity() {
  CodeIdentity id;
  id.identifier = "com.example.peer";
  id.teamIdentifier = "TESTTEAM01";
  id.entitlements["com.apple.application-identifier"] = std::string("TESTTEAM01.com.example.peer");
  id.certificateFields = {std::string(kDistributionIntermediateField), std::string(kDistributionLeafField)};
  return id;
}

}  // namespace

void sign_with_build_key(const std::filesystem::path& path, const CodeIdentity& identity) {
  auto key = load_signing_key(KELTO_SIGNING_KEY_FILE);
  require(key.has_value(), "cannot load the build's signing key");
  auto ok = sign_executable(path, identity, *key);
  // The message is built before require looks at the flag, and error() may be read only when there
  // is no value.
  require(ok.has_value(), ok ? "" : ok.error());
}

std::filesystem::path make_peer_copy(PeerVariant variant, const std::string& name, const std::filesystem::path& source) {
  auto path = scratch() / name;
  // copy_file refuses an existing target, so a copy left under the same name goes first.
  std::filesystem::remove(path);
  std::filesystem::copy_file(source, path);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  auto id = peer_identity();
  switch (variant) {
    // Keeps the signature that came with the source file; the identity above is not applied.
    case PeerVariant::Signed:
      break;
    case PeerVariant::OtherIdentifier:
      id.identifier = "com.example.other";
      id.entitlements["com.apple.application-identifier"] = std::string("TESTTEAM01.com.example.other");
      sign_with_build_key(path, id);
      break;
    case PeerVariant::Unsigned:
      require(strip_signature(path).has_value(), "strip failed");
      break;
    case PeerVariant::ModifiedAfterSigning: {
      // One byte more between the image and the trailer: the program still runs, the hash differs.
      std::ifstream in(path, std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      in.close();
      int fd = ::open(path.c_str(), O_RDONLY);
      auto trailer = read_trailer(fd);
      ::close(fd);
      require(trailer.has_value(), "peer copy is not signed");
      bytes.insert(static_cast<std::size_t>(trailer->executableSize), 1, '\0');
      // The old bytes are all in memory before this truncates the file. The temporary stream
      // closes at the end of the statement, so the copy is complete and no longer open for writing
      // when a caller executes it.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      break;
    }
    case PeerVariant::OtherKey: {
      // The identity stays that of peer_identity(); what differs is the freshly generated key,
      // kept beside the copy.
      auto key_path = scratch() / (name + ".key.pem");
      std::filesystem::remove(key_path);
      auto key = generate_signing_key(key_path);
      require(key.has_value(), "key generation failed");
      require(sign_executable(path, id, *key).has_value(), "signing failed");
      break;
    }
    case PeerVariant::Development:
      id.certificateFields.clear();
      sign_with_build_key(path, id);
      break;
    case PeerVariant::WrongEntitlement:
      // Identifier and team stay as they were, so the entitlement contradicts them.
      id.entitlements["com.apple.application-identifier"] = std::string("OTHERTEAM1.com.example.peer");
      sign_with_build_key(path, id);
      break;
  }
  return path;
}

RunningPeer::RunningPeer(const std::filesystem::path& path, std::optional<uid_t> run_as_user) {
  gid_t gid = 0;
  if (run_as_user) {
    // Looked up before the fork: a child of a threaded process should make only async-signal-safe
    // calls until exec.
    const passwd* pw = ::getpwuid(*run_as_user);
    require(pw != nullptr, "unknown user");
    gid = pw->pw_gid;
  }
  int fds[2];
  // Close-on-exec keeps the write end out of the new image; holding it, the peer would never see
  // its own input end. dup2 clears the flag on the child's standard input.
  require(::pipe2(fds, O_CLOEXEC) == 0, "pipe failed");
  pid_ = ::fork();
  require(pid_ >= 0, "fork failed");
  if (pid_ == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    // Groups and gid go first, because once the uid is given up the process may no longer change
    // them.
    if (run_as_user && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                        ::setresuid(*run_as_user, *run_as_user, *run_as_user) != 0)) {
      ::_exit(126);
    }
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  stdin_ = fds[1];
  // Wait until the child runs the new image (its /proc/<pid>/exe is the copy).
  for (int i = 0; i < 2000; ++i) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec);
    // The link gives the resolved absolute path, so `path` must be in that form to match. If exec
    // fails, it never matches and the loop runs out after about two seconds.
    if (!ec && exe == path) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("peer did not start: " + path.string());
}

RunningPeer::~RunningPeer() {
  // Closing comes before waiting: the end of input is what makes the peer exit, and waitpid would
  // otherwise block.
  if (stdin_ >= 0) ::close(stdin_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<uid_t> nobody_uid() {
  // Changing to another uid needs root, so without it there is no uid to offer.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  return pw->pw_uid;
}

}  // namespace security::testing
