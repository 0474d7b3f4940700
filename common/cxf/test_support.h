/*
 * Builds the inputs of the credential-exchange tests and reads their output. Items are made first,
 * wrapped with metadata, put into a one-vault export input, and exported with a counting byte
 * source that makes identifiers predictable. Passkeys take a parallel path: a key pair becomes a
 * COSE key, then a stored record, then the serialized content a model passkey carries. Helpers
 * that return values throw on failure, which ends the test with an error. Inside `cxf`,
 * `testing::` means this namespace, not GoogleTest's.
 */
#pragma once

// Helpers of the credential-exchange tests (GoogleTest programs only): a fixed random source,
// short record builders, stored passkeys from key pairs, and PEM armour for OpenSSL and
// ssh-keygen.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/base/secret_string.h"
#include "common/cxf/export.h"
#include "common/cxf/records.h"
#include "common/encoding/base64.h"
#include "common/passkey/keys/keys.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/records.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "types/models/item.h"

namespace cxf {

// Warnings in test messages: kind, title and text.
inline void PrintTo(const CxfWarning& w, std::ostream* os) {
  // Indexed by the enumerator's value, so the names must follow the order of `CxfWarningKind`:
  // `malformedInput` is 3 and picks the fourth. A new enumerator needs its name here, or the
  // lookup runs past the end.
  static const char* const kKinds[] = {"unsupportedCredential", "unsupportedItemType", "partialFieldMapping",
                                       "malformedInput"};
  *os << kKinds[static_cast<int>(w.kind)] << "(" << (w.itemTitle ? "'" + *w.itemTitle + "'" : "no title") << ": "
      << w.message << ")";
}

}  // namespace cxf

namespace cxf::testing {

// Byte n of everything drawn is n mod 256: the first 16-byte identifier is 000102...0f
// ("AAECAwQFBgcICQoLDA0ODw"), the next 101112...1f ("EBESExQVFhcYGRobHB0eHw"), and so on.
inline exporting::RandomFill counting_random() {
  // The counter is shared, so copies of the returned function continue one sequence instead of
  // each starting again at 0. A new call to `counting_random` does start again.
  auto next = std::make_shared<std::uint8_t>(0);
  return [next](std::span<std::uint8_t> out) {
    // The 8-bit counter wraps from 255 to 0. If only 16-byte identifiers are drawn, the 17th
    // equals the first, so a test that needs more distinct ones cannot use this source.
    for (auto& b : out) b = (*next)++;
  };
}

// The default times lie 100 seconds apart, so a test can tell creation from modification if the
// two are swapped.
inline ItemWithMetadata entry(models::ItemData item, ItemMetadata metadata = {1700000000, 1700000100, false}) {
  return {std::move(item), metadata};
}

inline models::ItemData item(std::string title, models::ItemContent content, std::string note = {},
                             std::string uuid = {}) {
  models::ItemData out;
  out.title = std::move(title);
  out.note = std::move(note);
  out.itemUuid = std::move(uuid);
  out.content = std::move(content);
  return out;
}

// The vault's other two members stay empty. The export time is 100 seconds after the default
// modification time of `entry`, so the three times are all different.
inline CxfExportInput input(std::vector<ItemWithMetadata> items, std::string vault_name = "Personal") {
  CxfExportInput in;
  in.exporterRpId = "kelto.example";
  in.exporterDisplayName = "Kelto";
  in.timestamp = 1700000200;
  in.vaults.push_back({models::VaultData{std::move(vault_name), {}, {}}, std::move(items)});
  return in;
}

// The ordered variant keeps members as they were written, so tests can check their order; the
// plain `json` type would sort them by name. Malformed text throws.
inline nlohmann::ordered_json parse(const base::SecretString& text) {
  return nlohmann::ordered_json::parse(text.begin(), text.end());
}

// The exported items' "credentials" of the one vault of `in`, exported with `restriction`.
inline nlohmann::ordered_json exported_items(const CxfExportInput& in, const exporting::Restriction& restriction,
                                             std::vector<CxfWarning>* warnings = nullptr) {
  // Each call starts a fresh counter, so two exports that draw the same number of bytes get the
  // same identifiers, whatever the restriction.
  auto out = exporting::export_payload(in, restriction, counting_random());
  // Throws because GoogleTest's fatal assertions work only in functions that return void.
  if (!out) throw std::runtime_error(out.error().text);
  if (warnings) *warnings = out->warnings;
  // The result is copied out before the parsed document is destroyed. A missing member yields null
  // here instead of an error, because this `operator[]` inserts what it does not find.
  return parse(out->payload)["accounts"][0]["items"];
}

inline models::ItemExtraField text_field(std::string name, std::string value) {
  return {std::move(name), models::ExtraFieldText{std::move(value)}};
}
inline models::ItemExtraField hidden_field(std::string name, std::string value) {
  return {std::move(name), models::ExtraFieldHidden{std::move(value)}};
}
inline models::ItemExtraField totp_field(std::string name, std::string uri) {
  return {std::move(name), models::ExtraFieldTotp{std::move(uri)}};
}
inline models::ItemExtraField time_field(std::string name, std::int64_t seconds) {
  return {std::move(name), models::ExtraFieldTimestamp{seconds}};
}

// The braces pick the iterator-range constructor, as the iterators are no byte values; the result
// has one byte per character and no terminator.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> base64url(std::string_view text) {
  auto out = encoding::base64url_decode(text);
  if (!out) throw std::runtime_error("not base64url: " + std::string(text));
  return *out;
}

// "-----BEGIN <label>-----", the base64 body in lines of 64, "-----END <label>-----".
inline std::string pem(std::string_view label, std::span<const std::uint8_t> der) {
  const std::string body = encoding::base64_encode(der);
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  // `substr` clamps the last line to what is left. 96 bytes encode to 128 characters and give two
  // full lines with no blank third one; empty input gives just the two marker lines.
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + std::string(label) + "-----\n";
}

// A stored passkey of a generated key pair (P-256 for -7, Ed25519 for -8), with its raw parts.
struct StoredKey {
  passkey::RawKeyPair pair;
  passkey::murvanepasskey::MurvanePassKey record;
  // The serialized form of `record` as it was when built. Changing `record` later does not update
  // it; pass the changed record to `stored` for new content.
  base::SecretBytes content;
};

// The parameter labels are those of COSE: -1 the curve (1 for P-256, 6 for Ed25519), -2 and -3 the
// coordinates, -4 the private key. An Ed25519 key has no y, so -3 is left out. Any kind other than
// P-256 is written as Ed25519.
inline passkey::murvanepasskey::MurvaneKey cose_key(const passkey::RawKeyPair& pair) {
  using namespace passkey::murvanepasskey;
  MurvaneKey key;
  const bool ec2 = pair.kind == passkey::KeyKind::P256;
  key.key_type = ec2 ? MurvaneKeyType::EC2 : MurvaneKeyType::OKP;
  key.algorithm = ec2 ? MurvaneAlgorithm::ES256 : MurvaneAlgorithm::EdDSA;
  key.params.emplace_back(std::int64_t{-1}, MurvaneValue(MurvaneInteger{integer_bytes(ec2 ? 1 : 6)}));
  key.params.emplace_back(std::int64_t{-2}, MurvaneValue(base::secret_bytes(pair.x)));
  if (ec2) key.params.emplace_back(std::int64_t{-3}, MurvaneValue(base::secret_bytes(pair.y)));
  key.params.emplace_back(std::int64_t{-4}, MurvaneValue(pair.d));
  return key;
}

inline StoredKey stored_key(std::int64_t alg,
                            std::optional<passkey::murvanepasskey::MurvaneKeltoStoredHmacSecret> prf = {}) {
  StoredKey out;
  out.pair = passkey::generate_key_pair(alg).value();
  out.record.key = cose_key(out.pair);
  // The credential identifier and relying party match those of `passkey_record`, so content and
  // model record describe one passkey. The user handle differs on purpose of comparison: one byte
  // here, two there, which shows whose handle an export took.
  out.record.credential_id = {0xC1, 0xD2};
  out.record.rp_id = "example.com";
  out.record.user_handle = std::vector<std::uint8_t>{0x75};
  out.record.extensions.hmac_secret = std::move(prf);
  // Serializing comes last, since the content must include every field set above. Here and for the
  // key pair, `value()` throws on failure.
  out.content = passkey::murvanepasskey::serialize_stored_passkey(out.record).value();
  return out;
}

inline base::SecretBytes stored(const passkey::murvanepasskey::MurvanePassKey& record) {
  return passkey::murvanepasskey::serialize_stored_passkey(record).value();
}

inline models::Passkey passkey_record(base::SecretBytes content) {
  models::Passkey p;
  p.keyId = "key-1";
  p.content = std::move(content);
  p.domain = "example.com";
  p.rpId = "example.com";
  p.rpName = "Example";
  p.userName = "alice";
  p.userDisplayName = "Alice";
  p.userId = {0x75};
  p.createTime = 1700000000;
  p.note = "a passkey note";
  // The round trip turns these two bytes into the new key identifier: C1 D2 splits into the 6-bit
  // groups 48, 29 and 8, which base64url writes as "wdI" in place of "key-1".
  p.credentialId = {0xC1, 0xD2};
  // Longer than `userId`, so a test can see which of the two was used; after a round trip `userId`
  // holds this value.
  p.userHandle = {0x75, 0x68};
  return p;
}

}  // namespace cxf::testing
