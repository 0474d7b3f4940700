#pragma once

// Test double: copies of the signed test peer program in variants (re-signed, stripped,
// modified after signing), started as child processes that run until destroyed.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/security/code_identity.h"

namespace security::testing {

enum class PeerVariant { Signed, OtherIdentifier, Unsigned, ModifiedAfterSigning, OtherKey, Development, WrongEntitlement };

// A copy of the test peer (or of `source`) in the scratch folder, made into `variant`.
std::filesystem::path make_peer_copy(PeerVariant variant, const std::string& name,
                                     const std::filesystem::path& source = KELTO_TEST_PEER);

// Signs `path` with the build's key.
void sign_with_build_key(const std::filesystem::path& path, const CodeIdentity& identity);

class RunningPeer {
 public:
  // Starts `path`; with `run_as_user`, as that uid/gid (the caller must be root).
  explicit RunningPeer(const std::filesystem::path& path, std::optional<uid_t> run_as_user = std::nullopt);
  ~RunningPeer();
  RunningPeer(const RunningPeer&) = delete;
  RunningPeer& operator=(const RunningPeer&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// The uid of "nobody", when running as root and the account exists.
std::optional<uid_t> nobody_uid();

}  // namespace security::testing
