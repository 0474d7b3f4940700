#pragma once

// The signed identity that our signing tool appends to each executable, and its reader.
//
// File layout: the executable's own bytes E, then the trailer
//   P (payload) | S (64-byte Ed25519 signature over kSignatureContext || P) | len(P) (u32 BE) | "KELTOSIG"
// The payload starts with "KELTOID1" and holds tagged fields (tag u8, length u16 BE, value):
//   0x01 identifier (UTF-8 text), 0x02 team identifier, 0x03 entitlement (kind u8: 0 false,
//   1 true, 2 text; key length u16 BE; key; the text for kind 2), 0x04 certificate field (a
//   text such as "leaf[field.1.2.840.113635.100.6.1.13]"), 0x05 SHA-256 of E (32 bytes).
// The hash covers E only, so the trailer can carry it; the signature covers the whole payload.
// The loader ignores bytes past the ELF image, so a signed executable runs unchanged.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace security {

inline constexpr std::string_view kTrailerMagic = "KELTOSIG";
inline constexpr std::string_view kPayloadMagic = "KELTOID1";
inline constexpr std::string_view kSignatureContext = "kelto code signature v1";
inline constexpr std::size_t kMaxPayloadSize = 16 * 1024;
inline constexpr std::size_t kMaxEntitlements = 64;
inline constexpr std::size_t kMaxCertificateFields = 16;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kTrailerTailSize = 4 + kTrailerMagic.size();

// The certificate fields that mark a distribution-signed executable.
inline constexpr std::string_view kDistributionIntermediateField = "1[field.1.2.840.113635.100.6.2.6]";
inline constexpr std::string_view kDistributionLeafField = "leaf[field.1.2.840.113635.100.6.1.13]";

using EntitlementValue = std::variant<bool, std::string>;

struct CodeIdentity {
  std::string identifier;
  std::string teamIdentifier;
  std::map<std::string, EntitlementValue> entitlements;
  std::vector<std::string> certificateFields;
  std::array<std::uint8_t, 32> executableSha256{};
  friend bool operator==(const CodeIdentity&, const CodeIdentity&) = default;
};

// Why a trailer could not be read. Each maps to a code-signing status in code.h.
enum class TrailerError { Unsigned, Malformed };

struct SignedTrailer {
  std::vector<std::uint8_t> payload;  // as stored, the bytes the signature covers
  std::array<std::uint8_t, kSignatureSize> signature{};
  CodeIdentity identity;
  std::uint64_t executableSize = 0;  // length of E
};

// Encodes an identity's payload (fields in a fixed order).
std::vector<std::uint8_t> encode_payload(const CodeIdentity& identity);

// Strict payload decoding: magic, known tags, exact lengths, each single field exactly once,
// unique entitlement keys, the caps above. Nothing on any other input.
std::optional<CodeIdentity> decode_payload(std::span<const std::uint8_t> payload);

// Splits a whole file's bytes (or just its last part, see read_trailer) into E and the trailer.
// `file_size` is the length of the whole file and `tail` its last bytes (at least the trailer).
std::expected<SignedTrailer, TrailerError> parse_trailer(std::span<const std::uint8_t> tail, std::uint64_t file_size);

// Reads the trailer of the open file `fd` (pread; the offset is not moved).
std::expected<SignedTrailer, TrailerError> read_trailer(int fd);

// SHA-256 of the first `length` bytes of `fd`; nothing when the file is shorter or unreadable.
std::optional<std::array<std::uint8_t, 32>> hash_file_prefix(int fd, std::uint64_t length);

// Ed25519 verification of a trailer's signature under a raw 32-byte public key.
bool verify_signature(const SignedTrailer& trailer, std::span<const std::uint8_t, 32> public_key);

}  // namespace security
