#pragma once

// Code identity of running processes, in the shape of the platform's Security framework:
// a code object for a process (`SecCodeCopyGuestWithAttributes`), compiled requirements
// (`SecRequirementCreateWithString`) and the validity check (`SecCodeCheckValidity`).
//
// A process's code object is its running image, opened through /proc/<pid>/exe: the identity
// is read from that open file alone (its trailer, see code_identity.h), never from the link's
// text or a side file. A process of another user has no code object.
//
// Requirements: the compiler accepts exactly the texts of this form and refuses every other:
//   anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and
//   certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU]
//   = "<team>" and identifier "<identifier>"[ and
//   entitlement["com.apple.application-identifier"] = "<team>.<identifier>"]
// (one line; the team and identifier without double quotes, backslashes or control
// characters). Each clause is one check of the identity:
//   anchor ...                   the signature verifies under the build's trusted anchor key
//   certificate 1[...] / leaf[...] the identity carries that certificate field (the signing
//                                tool writes both for distribution-signed executables)
//   certificate leaf[subject.OU] the team identifier
//   identifier                   the identifier
//   entitlement[...]             the application-identifier entitlement, team "." identifier
// The validity check also compares the SHA-256 of the executable with the signed one. The
// signature and the hash are checked once per code object (and once per unchanged file).

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/security/code_identity.h"

namespace security {

using OSStatus = std::int32_t;
using SecCSFlags = std::uint32_t;
inline constexpr SecCSFlags kSecCSDefaultFlags = 0;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecCSUnimplemented = -67072;
inline constexpr OSStatus errSecCSReqFailed = -67050;
inline constexpr OSStatus errSecCSReqInvalid = -67052;
inline constexpr OSStatus errSecCSSignatureFailed = -67061;
inline constexpr OSStatus errSecCSUnsigned = -67062;
inline constexpr OSStatus errSecCSNoSuchCode = -67065;

inline constexpr std::string_view kSecGuestAttributePid = "pid";
using GuestAttributes = std::map<std::string, std::int64_t, std::less<>>;

inline constexpr std::string_view kApplicationIdentifierEntitlement = "com.apple.application-identifier";

class SecRequirement;

class SecCode {
 public:
  ~SecCode();
  SecCode(const SecCode&) = delete;
  SecCode& operator=(const SecCode&) = delete;

  pid_t pid() const { return pid_; }
  dev_t executableDevice() const { return device_; }
  ino_t executableInode() const { return inode_; }
  // The identity the trailer names (not yet checked), or nothing for an unsigned image.
  const std::optional<CodeIdentity>& claimedIdentity() const { return identity_; }

 private:
  friend OSStatus SecCodeCopyGuestWithAttributes(std::nullptr_t, const GuestAttributes&, SecCSFlags,
                                                 std::shared_ptr<SecCode>*);
  friend OSStatus SecCodeCheckValidity(const std::shared_ptr<SecCode>&, SecCSFlags,
                                       const std::shared_ptr<const SecRequirement>&);
  SecCode() = default;
  OSStatus verifySignatureOnce();

  pid_t pid_ = 0;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::optional<SignedTrailer> trailer_;
  std::optional<CodeIdentity> identity_;
  bool malformed_ = false;
  std::once_flag verify_once_;
  OSStatus signature_status_ = errSecCSSignatureFailed;
  struct FileKey {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t mtime_ns;
    std::int64_t ctime_ns;
    auto operator<=>(const FileKey&) const = default;
  } file_key_{};
};
using SecCodeRef = std::shared_ptr<SecCode>;

class SecRequirement {
 public:
  const std::string& text() const { return text_; }
  const std::string& teamIdentifier() const { return team_; }
  const std::string& identifier() const { return identifier_; }
  bool requiresApplicationIdentifier() const { return application_identifier_; }

 private:
  friend OSStatus SecRequirementCreateWithString(std::string_view, SecCSFlags, std::shared_ptr<const SecRequirement>*);
  SecRequirement() = default;
  std::string text_, team_, identifier_;
  bool application_identifier_ = false;
};
using SecRequirementRef = std::shared_ptr<const SecRequirement>;

// The code object of the process named by attributes[kSecGuestAttributePid] (the only
// attribute; `host` must be null, meaning the system). errSecCSNoSuchCode when the process is
// gone, belongs to another user or its image cannot be opened.
OSStatus SecCodeCopyGuestWithAttributes(std::nullptr_t host, const GuestAttributes& attributes, SecCSFlags flags,
                                        SecCodeRef* guest);

// errSecCSReqInvalid for any text outside the form above.
OSStatus SecRequirementCreateWithString(std::string_view text, SecCSFlags flags, SecRequirementRef* requirement);

// errSecSuccess, errSecCSUnsigned (no trailer), errSecCSSignatureFailed (malformed trailer,
// signature not by the trusted anchor, executable changed since signing) or errSecCSReqFailed
// (a clause of the requirement does not hold). A null requirement checks the signature only.
OSStatus SecCodeCheckValidity(const SecCodeRef& code, SecCSFlags flags, const SecRequirementRef& requirement);

// Whether /proc/<pid>/exe is still the file (device, inode) of an admitted code object.
bool processRunsExecutable(pid_t pid, dev_t device, ino_t inode);

// Whether every user id of `pid` (real, effective, saved, file system) is `uid`.
bool processBelongsToUser(pid_t pid, uid_t uid);

// The trusted anchor: the raw Ed25519 public key this build trusts (a build setting; defined
// in the generated source of platform_security_anchor).
std::span<const std::uint8_t, 32> trustedAnchorPublicKey();

}  // namespace security
