#pragma once

// The Credential Exchange Protocol (CXP) between two credential managers: the records both
// roles share, the two wire messages, and the steps of the importer and the exporter that the
// offered objects mobile::CxpImportHandler and mobile::CxpExportHandler run.
//
// The importer writes an export request that carries a fresh X25519 public key; the exporter
// answers with the CXF payload, deflated and sealed with HPKE (RFC 9180, base mode) to that key,
// with the importer's name as info and the request text, byte for byte, as additional
// authenticated data.
//
// Base mode authenticates no sender: anyone who holds a request text can answer it, and the
// response's "exporter" member is read and not used. A successful import proves only that the
// answer was sealed for this request; hosts must treat imported items as untrusted input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/cxf/export.h"
#include "common/cxf/records.h"
#include "common/hpke/hpke.h"

namespace cxp {

using cxf::CxfCredentialKind;
using cxf::CxfExportInput;
using cxf::CxfImportResult;
using cxf::CxfWarning;

// ---- API records ----

// Cases in API order; each stands for one wire name of a request's "credentialTypes".
enum class CxpCredentialType : std::uint8_t {
  basicAuth,
  passkey,
  totp,
  note,
  file,
  address,
  creditCard,
  driverLicense,
  itemReference,
  identityDocument,
  passport,
  personName,
  sshKey,
  apiKey,
};
inline constexpr std::size_t kCredentialTypeCount = 14;

struct CxpExportRequest {
  std::string importerName;
  std::vector<CxpCredentialType> supportedCredentialTypes;
  friend bool operator==(const CxpExportRequest&, const CxpExportRequest&) = default;
};

struct CxpExportRequestSummary {
  std::string importerName;
  std::vector<CxpCredentialType> requestedCredentialTypes;   // request order, repeats kept
  std::vector<CxpCredentialType> exportableCredentialTypes;  // API order, each once
  bool requestsAllCredentialTypes = false;                   // no "credentialTypes" member
  friend bool operator==(const CxpExportRequestSummary&, const CxpExportRequestSummary&) = default;
};

struct CxpExportResponse {
  std::vector<std::uint8_t> response;  // the export response message, UTF-8 JSON
  std::vector<CxfWarning> warnings;
  std::vector<CxpCredentialType> sentCredentialTypes;  // API order
  friend bool operator==(const CxpExportResponse&, const CxpExportResponse&) = default;
};

struct CxpError {
  enum Case : std::uint8_t {
    SerializationError,
    DeserializationError,
    UnsupportedHpkeParameters,
    UnsupportedArchiveAlgorithm,
    EncryptionError,
    DecryptionError,
    InvalidState,
  };
  Case value;
  std::string text;

  std::string message() const { return text; }
  friend bool operator==(const CxpError&, const CxpError&) = default;
};

std::string_view case_name(CxpError::Case value);

// ---- wire elements ----

// "basic-auth", ..., "driver-license" (not the CXF credential's "drivers-license"), ...
std::string_view wire_name(CxpCredentialType type);
// The case of a wire name (exact match), or nothing for an unknown type.
std::optional<CxpCredentialType> credential_type_of(std::string_view wire_name);
// The CXF credential kind a type stands for; nothing for file and item-reference.
std::optional<CxfCredentialKind> credential_kind_of(CxpCredentialType type);

enum class HpkeMode : std::uint8_t { base, psk, auth, authPsk, unknown };

// A JSON Web Key as read: its key type, and for "OKP" its curve and public bytes. The members
// of the other key types are not read.
struct Jwk {
  enum class KeyType : std::uint8_t { EC, RSA, oct, OKP };
  KeyType kty = KeyType::OKP;
  std::string crv;             // OKP only
  std::vector<std::uint8_t> x;  // OKP only, decoded from base64url
  friend bool operator==(const Jwk&, const Jwk&) = default;
};

struct CxpHpkeParameters {
  HpkeMode mode = HpkeMode::base;
  std::uint16_t kem = 0;
  std::uint16_t kdf = 0;
  std::uint16_t aead = 0;
  std::optional<Jwk> key;  // absent or null: the set carries no key
  friend bool operator==(const CxpHpkeParameters&, const CxpHpkeParameters&) = default;
};

inline constexpr std::uint8_t kProtocolVersion = 0;
inline constexpr std::string_view kArchiveAlgorithm = "deflate";

// The OKP / X25519 key with `public_key` as "x".
Jwk x25519_jwk_new(std::span<const std::uint8_t, hpke::kKeySize> public_key);

// The "x" bytes of an OKP key on X25519 (their length is the caller's to check), or
// UnsupportedHpkeParameters for another key type or curve.
std::expected<std::vector<std::uint8_t>, CxpError> x25519_public_key_from_jwk(const Jwk& key);

// The AEAD of the one supported suite (base mode, KEM 32, KDF 1, AEAD 3, 1 or 2) that `set`
// names, or nothing. The key is not looked at.
std::optional<hpke::Aead> supported_aead(const CxpHpkeParameters& set);

// A request's "credentialTypes": known types, or nothing for a text that is no wire name.
using CredentialTypeList = std::vector<std::optional<CxpCredentialType>>;

// The kinds a request's list asks for, first-seen order without repeats; nothing (no
// restriction) when the request has no list. An empty result admits nothing.
std::optional<std::vector<CxfCredentialKind>> requested_credential_kinds(const std::optional<CredentialTypeList>& types);

// Whether `type` has a kind that the restriction admits (every kind when there is none).
bool is_exportable_type(const std::optional<std::vector<CxfCredentialKind>>& kinds, CxpCredentialType type);

// ---- the export request message ----

struct ExportRequestMessage {
  std::uint8_t version = 0;
  std::vector<CxpHpkeParameters> hpke;
  std::string importer;
  std::optional<CredentialTypeList> credential_types;
  std::vector<std::string> archive;
  // "knownExtensions" (only "shared") and "mode" ("direct", "indirect", "self") are checked
  // and not kept: they change nothing here.
};

// Reads a request text, or DeserializationError "invalid CXP export request: ...".
std::expected<ExportRequestMessage, CxpError> parse_export_request(std::string_view text);

// The request for `public_key`, written compactly in the protocol's member order.
std::expected<std::string, CxpError> serialize_export_request(const CxpExportRequest& request,
                                                              std::span<const std::uint8_t, hpke::kKeySize> public_key);

// ---- the export response message ----

struct ExportResponseMessage {
  std::uint8_t version = 0;
  CxpHpkeParameters hpke;
  std::string exporter;
  std::vector<std::uint8_t> payload;  // the HPKE ciphertext, decoded
  std::string archive;
};

// Reads a response, or DeserializationError "invalid CXP export response: ...".
std::expected<ExportResponseMessage, CxpError> parse_export_response(std::span<const std::uint8_t> bytes);

// The response message: version 0, the suite with `aead` and `enc` as key, `exporter`, the
// ciphertext in base64url without padding, "deflate".
std::expected<std::string, CxpError> serialize_export_response(hpke::Aead aead,
                                                               std::span<const std::uint8_t, hpke::kKeySize> enc,
                                                               std::string_view exporter,
                                                               std::span<const std::uint8_t> ciphertext);

// ---- the importer ----

// The pending exchange of an importer: its key pair and what the answer is bound to.
struct ImporterState {
  hpke::KeyPair key_pair;
  std::string importer_name;  // HPKE info
  std::string request_text;   // HPKE additional authenticated data
};

inline constexpr std::size_t kMaxPayloadSize = 268435456;

// A new key pair from the operating system's random source and the request for it; the state
// to keep until the answer comes.
std::expected<std::pair<ImporterState, std::string>, CxpError> create_export_request(const CxpExportRequest& request);

// Opens, inflates (at most `max_payload_size` bytes) and imports an answer to `state`'s
// request, in the protocol's order of checks. The opened and inflated bytes are wiped on every
// path; `state` is consumed.
std::expected<CxfImportResult, CxpError> process_export_response(ImporterState state,
                                                                 std::span<const std::uint8_t> response,
                                                                 std::size_t max_payload_size = kMaxPayloadSize);

// ---- the exporter ----

// Who asks, for which types, and which of them this exporter can send.
std::expected<CxpExportRequestSummary, CxpError> summarize_export_request(std::string_view request);

// The sealed answer to `request` with the items of `input` that CXP can carry.
std::expected<CxpExportResponse, CxpError> create_export_response(std::string_view request,
                                                                  const CxfExportInput& input);

}  // namespace cxp
