/*
 * Turns a CodeIdentity into payload bytes and back, finds the trailer at the end of a signed file,
 * hashes the bytes before it and checks the Ed25519 signature. read_trailer loads the end of a
 * file and hands it to parse_trailer, which cuts out payload and signature and passes the payload
 * to decode_payload. Parsing settles the form only. A caller that relies on an identity must also
 * call verify_signature with a key it accepts, and compare hash_file_prefix over executableSize
 * with executableSha256.
 */
#include "platform/security/code_identity.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace security {
namespace {

// These numbers are stored in signed files, so renumbering one makes existing trailers unreadable.
enum Tag : std::uint8_t { kIdentifier = 1, kTeam = 2, kEntitlement = 3, kCertificateField = 4, kHash = 5 };

// Keeps the low 16 bits, high byte first: 300 becomes 0x01 0x2c. A longer value would lose its
// upper bits, but it also pushes the payload past kMaxPayloadSize, which sign_executable refuses.
void put_u16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_field(std::vector<std::uint8_t>& out, Tag tag, std::span<const std::uint8_t> value) {
  out.push_back(tag);
  put_u16(out, value.size());
  out.insert(out.end(), value.begin(), value.end());
}

// The span points into the caller's text and must not outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Does no bounds check; the decoder makes sure that three header bytes are present before calling
// it.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::string text_of(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

}  // namespace

std::vector<std::uint8_t> encode_payload(const CodeIdentity& identity) {
  std::vector<std::uint8_t> out(kPayloadMagic.begin(), kPayloadMagic.end());
  put_field(out, kIdentifier, bytes_of(identity.identifier));
  put_field(out, kTeam, bytes_of(identity.teamIdentifier));
  // The map iterates in key order, so equal identities encode to equal bytes whatever the
  // insertion order.
  for (const auto& [key, value] : identity.entitlements) {
    std::vector<std::uint8_t> v;
    const auto* text = std::get_if<std::string>(&value);
    // A null `text` means the variant holds a bool, so std::get<bool> cannot throw here. The entry
    // "flag.off" = false gives kind 0, length 0 8 and eight key bytes: an 11-byte value in a
    // 14-byte field.
    v.push_back(text ? 2 : (std::get<bool>(value) ? 1 : 0));
    put_u16(v, key.size());
    v.insert(v.end(), key.begin(), key.end());
    if (text) v.insert(v.end(), text->begin(), text->end());
    put_field(out, kEntitlement, v);
  }
  for (const auto& field : identity.certificateFields) put_field(out, kCertificateField, bytes_of(field));
  put_field(out, kHash, identity.executableSha256);
  return out;
}

std::optional<CodeIdentity> decode_payload(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPayloadSize || payload.size() < kPayloadMagic.size() ||
      !std::equal(kPayloadMagic.begin(), kPayloadMagic.end(), payload.begin())) {
    return std::nullopt;
  }
  CodeIdentity identity;
  bool have_identifier = false, have_team = false, have_hash = false;
  std::size_t at = kPayloadMagic.size();
  while (at < payload.size()) {
    // `at` never passes payload.size(), so this subtraction cannot wrap; adding a length to `at`
    // and comparing would need more care. Three bytes are the tag and the length.
    if (payload.size() - at < 3) return std::nullopt;
    std::uint8_t tag = payload[at];
    std::size_t length = get_u16(payload, at + 1);
    at += 3;
    if (payload.size() - at < length) return std::nullopt;
    auto value = payload.subspan(at, length);
    at += length;
    switch (tag) {
      case kIdentifier:
        if (have_identifier) return std::nullopt;
        identity.identifier = text_of(value);
        have_identifier = true;
        break;
      case kTeam:
        if (have_team) return std::nullopt;
        identity.teamIdentifier = text_of(value);
        have_team = true;
        break;
      case kEntitlement: {
        // Three bytes are the kind and the key length. The cap is tested before inserting, so the
        // 64th entitlement is accepted and a 65th refused.
        if (value.size() < 3 || identity.entitlements.size() >= kMaxEntitlements) return std::nullopt;
        std::uint8_t kind = value[0];
        std::size_t key_length = get_u16(value, 1);
        if (value.size() - 3 < key_length || kind > 2) return std::nullopt;
        std::string key = text_of(value.subspan(3, key_length));
        auto rest = value.subspan(3 + key_length);
        EntitlementValue v;
        if (kind == 2) {
          v = text_of(rest);
        } else {
          // A flag is complete in its kind byte; leftover bytes would be data that the decoded
          // identity does not show.
          if (!rest.empty()) return std::nullopt;
          v = kind == 1;
        }
        // emplace keeps the first entry and reports a repeated key, which is refused even if both
        // values agree.
        if (!identity.entitlements.emplace(std::move(key), std::move(v)).second) return std::nullopt;
        break;
      }
      case kCertificateField:
        if (identity.certificateFields.size() >= kMaxCertificateFields) return std::nullopt;
        identity.certificateFields.push_back(text_of(value));
        break;
      case kHash:
        if (have_hash || value.size() != 32) return std::nullopt;
        std::copy(value.begin(), value.end(), identity.executableSha256.begin());
        have_hash = true;
        break;
      default:
        return std::nullopt;
    }
  }
  // Entitlements and certificate fields may be absent. Identifier and team must be present but may
  // have length zero.
  if (!have_identifier || !have_team || !have_hash) return std::nullopt;
  return identity;
}

std::expected<SignedTrailer, TrailerError> parse_trailer(std::span<const std::uint8_t> tail, std::uint64_t file_size) {
  // The second test keeps file_size - trailer_size below from wrapping, since the trailer must fit
  // in `tail`.
  if (tail.size() < kTrailerTailSize || file_size < tail.size()) return std::unexpected(TrailerError::Unsigned);
  auto magic = tail.last(kTrailerMagic.size());
  if (!std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), magic.begin())) {
    return std::unexpected(TrailerError::Unsigned);
  }
  auto len_bytes = tail.subspan(tail.size() - kTrailerTailSize, 4);
  // The first byte is widened before its shift because a value of 0x80 or more shifted by 24 does
  // not fit an int.
  std::uint64_t payload_size = (std::uint64_t{len_bytes[0]} << 24) | (len_bytes[1] << 16) | (len_bytes[2] << 8) | len_bytes[3];
  std::uint64_t trailer_size = payload_size + kSignatureSize + kTrailerTailSize;
  // With the magic found, a bad length means a damaged trailer and no longer an unsigned file.
  if (payload_size > kMaxPayloadSize || trailer_size > tail.size()) return std::unexpected(TrailerError::Malformed);
  auto trailer = tail.last(static_cast<std::size_t>(trailer_size));
  SignedTrailer out;
  // The stored bytes are kept because decode_payload accepts fields in any order, so encoding the
  // identity again could give bytes the signature does not cover.
  out.payload.assign(trailer.begin(), trailer.begin() + static_cast<std::ptrdiff_t>(payload_size));
  std::copy_n(trailer.begin() + static_cast<std::ptrdiff_t>(payload_size), kSignatureSize, out.signature.begin());
  auto identity = decode_payload(out.payload);
  if (!identity) return std::unexpected(TrailerError::Malformed);
  out.identity = std::move(*identity);
  // For a 376-byte file with a 200-byte payload the trailer is 200 + 64 + 12 = 276 bytes, leaving
  // 100.
  out.executableSize = file_size - trailer_size;
  return out;
}

std::expected<SignedTrailer, TrailerError> read_trailer(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(TrailerError::Unsigned);
  auto file_size = static_cast<std::uint64_t>(st.st_size);
  // Reads at most 16384 + 64 + 12 = 16460 bytes, the largest valid trailer. For a 20000-byte file
  // reading starts at offset 3540.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kMaxPayloadSize + kSignatureSize + kTrailerTailSize));
  std::vector<std::uint8_t> tail(want);
  std::size_t got = 0;
  // pread may return fewer bytes than asked, so the loop goes on from what it has.
  while (got < want) {
    ssize_t n = ::pread(fd, tail.data() + got, want - got, static_cast<off_t>(file_size - want + got));
    if (n <= 0) return std::unexpected(TrailerError::Unsigned);
    got += static_cast<std::size_t>(n);
  }
  return parse_trailer(tail, file_size);
}

std::optional<std::array<std::uint8_t, 32>> hash_file_prefix(int fd, std::uint64_t length) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t done = 0;
  while (done < length) {
    // Capping the chunk keeps the trailer out of the hash: for length 100000 the requests are at
    // most 65536 and then what remains.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    ssize_t n = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(done));
    // Zero means the file ended before `length`; a hash of the shorter part must not pass for the
    // one requested.
    if (n <= 0) return std::nullopt;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    done += static_cast<std::uint64_t>(n);
  }
  std::array<std::uint8_t, 32> out{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &size) != 1 || size != out.size()) return std::nullopt;
  return out;
}

bool verify_signature(const SignedTrailer& trailer, std::span<const std::uint8_t, 32> public_key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing and takes the message in one
  // call.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Must build the same message as sign_executable, context first, or no signature will verify.
  std::vector<std::uint8_t> message(kSignatureContext.begin(), kSignatureContext.end());
  message.insert(message.end(), trailer.payload.begin(), trailer.payload.end());
  // Only 1 means a valid signature; OpenSSL reports a mismatch or an error with other values, some
  // of them negative.
  return EVP_DigestVerify(ctx.get(), trailer.signature.data(), trailer.signature.size(), message.data(), message.size()) == 1;
}

}  // namespace security
