/*
 * Decides whether a running process is an executable signed to meet a given requirement.
 * SecCodeCopyGuestWithAttributes opens the process's image and keeps that descriptor with the
 * identity read from its trailer, which is only a claim at this point.
 * SecRequirementCreateWithString turns one fixed text form into team, identifier and an optional
 * entitlement flag. SecCodeCheckValidity joins the two: it first has the code object check
 * signature and hash on the same open descriptor, with successes shared through a process-wide
 * cache, and then compares the identity clause by clause.
 */
#include "platform/security/code.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace security {
namespace {

// Ends just after an opening quote, as do the two clauses below, so take_quoted starts inside the
// value.
constexpr std::string_view kPrefix =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"";
constexpr std::string_view kIdentifierClause = " and identifier \"";
constexpr std::string_view kEntitlementClause = " and entitlement[\"com.apple.application-identifier\"] = \"";

// Successful signature and hash checks by unchanged file, so that a program that opens many
// connections is hashed once. A changed file has another size or ctime.
// Never destroyed: admission may run on the transport thread while statics are torn down.
std::mutex& g_cache_mutex = *new std::mutex;
// The key is device, inode, size, mtime and ctime, the times in nanoseconds. Only successes are
// entered, so a failure is checked anew for each code object.
auto& g_verified = *new std::map<std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>, bool>;
constexpr std::size_t kMaxCacheEntries = 256;

bool plain_text(std::string_view s) {
  // The unsigned type matters: as a signed char, a UTF-8 byte above 0x7f would be negative and
  // refused as a control character.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Reads a quoted value ending at the next double quote; advances `rest` past it.
std::optional<std::string_view> take_quoted(std::string_view& rest) {
  auto end = rest.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  auto value = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  if (!plain_text(value)) return std::nullopt;
  return value;
}

bool consume(std::string_view& rest, std::string_view prefix) {
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

std::int64_t ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

SecCode::~SecCode() {
  if (fd_ >= 0) ::close(fd_);
}

// False when the status file cannot be read, when one of the ids differs, or when the line does
// not hold exactly four numbers.
bool processBelongsToUser(pid_t pid, uid_t uid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    int count = 0;
    long long value = 0;
    while (fields >> value) {
      if (value != static_cast<long long>(uid)) return false;
      ++count;
    }
    return count == 4;
  }
  return false;
}

bool processRunsExecutable(pid_t pid, dev_t device, ino_t inode) {
  struct stat st {};
  std::string path = "/proc/" + std::to_string(pid) + "/exe";
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

OSStatus SecCodeCopyGuestWithAttributes(std::nullptr_t, const GuestAttributes& attributes, SecCSFlags,
                                        SecCodeRef* guest) {
  if (!guest) return errSecCSNoSuchCode;
  guest->reset();
  auto it = attributes.find(kSecGuestAttributePid);
  // The range check comes before the cast below, so a large value cannot wrap into another
  // process's pid; 0 and negative values are refused too.
  if (attributes.size() != 1 || it == attributes.end() || it->second <= 0 || it->second > INT32_MAX) {
    return errSecCSNoSuchCode;
  }
  auto pid = static_cast<pid_t>(it->second);
  if (!processBelongsToUser(pid, ::geteuid())) return errSecCSNoSuchCode;
  std::string path = "/proc/" + std::to_string(pid) + "/exe";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errSecCSNoSuchCode;
  // The constructor is private, so make_shared cannot be used. Once fd_ is set the object owns the
  // descriptor, and each early return closes it.
  std::shared_ptr<SecCode> code(new SecCode());
  code->pid_ = pid;
  code->fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return errSecCSNoSuchCode;
  // The user may have changed between the first look and the open; look again.
  if (!processBelongsToUser(pid, ::geteuid())) return errSecCSNoSuchCode;
  code->device_ = st.st_dev;
  code->inode_ = st.st_ino;
  code->file_key_ = {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  // A missing or malformed trailer is no error here; it is remembered and reported by the validity
  // check.
  auto trailer = read_trailer(fd);
  if (trailer) {
    // Copied before the next line moves the trailer away.
    code->identity_ = trailer->identity;
    code->trailer_ = std::move(*trailer);
  } else {
    code->malformed_ = trailer.error() == TrailerError::Malformed;
  }
  *guest = std::move(code);
  return errSecSuccess;
}

// signature_status_ starts as errSecCSSignatureFailed, so each bare return below that leaves it
// unset means failure. call_once makes concurrent callers wait for the one result.
OSStatus SecCode::verifySignatureOnce() {
  std::call_once(verify_once_, [this] {
    if (!trailer_) {
      signature_status_ = malformed_ ? errSecCSSignatureFailed : errSecCSUnsigned;
      return;
    }
    auto key = std::make_tuple(file_key_.device, file_key_.inode, file_key_.size, file_key_.mtime_ns, file_key_.ctime_ns);
    {
      std::lock_guard lock(g_cache_mutex);
      if (g_verified.contains(key)) {
        signature_status_ = errSecSuccess;
        return;
      }
    }
    // The digest compared below comes from the trailer and counts only once the signature holds,
    // so this comes first.
    if (!verify_signature(*trailer_, trustedAnchorPublicKey())) return;
    // Covers only the first executableSize bytes, since the trailer sits in the same file.
    auto hash = hash_file_prefix(fd_, trailer_->executableSize);
    if (!hash || *hash != trailer_->identity.executableSha256) return;
    // The file must not have changed while it was being read.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || ns(st.st_ctim) != file_key_.ctime_ns || st.st_size != file_key_.size) return;
    signature_status_ = errSecSuccess;
    // The lock is not held while hashing, so two code objects may check one file at once; the
    // second emplace then changes nothing.
    std::lock_guard lock(g_cache_mutex);
    if (g_verified.size() >= kMaxCacheEntries) g_verified.clear();
    g_verified.emplace(key, true);
  });
  return signature_status_;
}

OSStatus SecRequirementCreateWithString(std::string_view text, SecCSFlags, SecRequirementRef* requirement) {
  if (!requirement) return errSecCSReqInvalid;
  requirement->reset();
  std::string_view rest = text;
  if (!consume(rest, kPrefix)) return errSecCSReqInvalid;
  auto team = take_quoted(rest);
  if (!team || team->empty() || !consume(rest, kIdentifierClause)) return errSecCSReqInvalid;
  auto identifier = take_quoted(rest);
  if (!identifier) return errSecCSReqInvalid;
  bool application_identifier = false;
  if (!rest.empty()) {
    if (!consume(rest, kEntitlementClause)) return errSecCSReqInvalid;
    auto value = take_quoted(rest);
    // With team T1 and identifier app.x the value must be T1.app.x, and nothing may follow its
    // closing quote.
    if (!value || !rest.empty() || *value != std::string(*team) + "." + std::string(*identifier)) {
      return errSecCSReqInvalid;
    }
    application_identifier = true;
  }
  std::shared_ptr<SecRequirement> out(new SecRequirement());
  out->text_ = std::string(text);
  out->team_ = std::string(*team);
  out->identifier_ = std::string(*identifier);
  out->application_identifier_ = application_identifier;
  *requirement = std::move(out);
  return errSecSuccess;
}

OSStatus SecCodeCheckValidity(const SecCodeRef& code, SecCSFlags, const SecRequirementRef& requirement) {
  if (!code) return errSecCSNoSuchCode;
  if (OSStatus status = code->verifySignatureOnce(); status != errSecSuccess) return status;
  if (!requirement) return errSecSuccess;
  // Success above implies a trailer, and identity_ was set together with it, so it holds a value
  // here.
  const CodeIdentity& identity = *code->identity_;
  auto has_field = [&](std::string_view field) {
    for (const auto& f : identity.certificateFields) {
      if (f == field) return true;
    }
    return false;
  };
  if (!has_field(kDistributionIntermediateField) || !has_field(kDistributionLeafField)) return errSecCSReqFailed;
  if (identity.teamIdentifier != requirement->teamIdentifier()) return errSecCSReqFailed;
  if (identity.identifier != requirement->identifier()) return errSecCSReqFailed;
  if (requirement->requiresApplicationIdentifier()) {
    auto it = identity.entitlements.find(std::string(kApplicationIdentifierEntitlement));
    // Null when the entitlement is absent or is not a string.
    const auto* value = it == identity.entitlements.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!value || *value != requirement->teamIdentifier() + "." + requirement->identifier()) return errSecCSReqFailed;
  }
  return errSecSuccess;
}

}  // namespace security
