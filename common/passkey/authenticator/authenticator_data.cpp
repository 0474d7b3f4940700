/*
 * Lays out the bytes a passkey ceremony signs, attests or hashes. For a creation, the output of
 * cose_public_key goes into creation_authenticator_data, whose result none_attestation_object then
 * wraps; an assertion needs just the short 37-byte form. The functions keep no state and check no
 * key or identifier lengths, so those are up to the caller.
 */
#include "common/passkey/authenticator/authenticator_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"
#include "common/passkey/cbor/writer.h"

namespace passkey {
namespace {

// Keeps the low `bytes` bytes of `value`, most significant first: 16 in two bytes gives 00 10.
// Higher bits are dropped without notice.
void append_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> rp_id_hash(std::string_view rp_id) {
  const auto hash = crypto::sha256(rp_id);
  return {hash.begin(), hash.end()};
}

}  // namespace

std::string json_string_literal(std::string_view text, bool strict) {
  // Printable ASCII other than the quote and the backslash stands as it is; the library's
  // writer, which checks every byte, is needed only for the rest.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
  // Plain text is ASCII and so valid UTF-8, which is why `strict` makes no difference on this
  // path.
  if (plain) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, strict ? nlohmann::json::error_handler_t::strict : nlohmann::json::error_handler_t::replace);
}

std::vector<std::uint8_t> cose_public_key(const RawKeyPair& key) {
  cbor::Writer w;
  // Each map count must equal the number of pairs written after it. The labels run 1, 3, -1, -2,
  // -3 because they encode as 01 03 20 21 22, which is the canonical ascending order.
  switch (key.kind) {
    case KeyKind::P256:
      w.map(5).integer(1).integer(2).integer(3).integer(key.alg).integer(-1).integer(1).integer(-2).bytes(key.x);
      w.integer(-3).bytes(key.y);
      break;
    case KeyKind::Ed25519:
      w.map(4).integer(1).integer(1).integer(3).integer(key.alg).integer(-1).integer(6).integer(-2).bytes(key.x);
      break;
    default: w.map(3).integer(1).integer(7).integer(3).integer(key.alg).integer(-1).bytes(key.x); break;
  }
  return w.take();
}

std::vector<std::uint8_t> creation_authenticator_data(std::string_view rp_id, std::span<const std::uint8_t> credential_id,
                                                      std::span<const std::uint8_t> cose_key) {
  std::vector<std::uint8_t> out = rp_id_hash(rp_id);
  out.push_back(kCreationFlags);
  append_be(out, 0, 4);
  out.insert(out.end(), kAaguid.begin(), kAaguid.end());
  append_be(out, credential_id.size(), 2);
  out.insert(out.end(), credential_id.begin(), credential_id.end());
  out.insert(out.end(), cose_key.begin(), cose_key.end());
  return out;
}

std::vector<std::uint8_t> assertion_authenticator_data(std::string_view rp_id, std::uint32_t counter) {
  std::vector<std::uint8_t> out = rp_id_hash(rp_id);
  out.reserve(37);
  out.push_back(kAssertionFlags);
  append_be(out, counter, 4);
  return out;
}

std::vector<std::uint8_t> none_attestation_object(std::span<const std::uint8_t> authenticator_data) {
  // Canonical order puts shorter text keys first: 3, 7, then 8 characters.
  return cbor::Writer().map(3).text("fmt").text("none").text("attStmt").map(0).text("authData").bytes(authenticator_data).take();
}

std::string client_data_json(std::string_view type, std::span<const std::uint8_t> challenge, std::string_view origin) {
  std::string out = "{\"type\":";
  out += json_string_literal(type);
  // The challenge can skip the escaper because the base64url alphabet holds nothing JSON escapes.
  out += ",\"challenge\":\"";
  out += encoding::base64url_encode(challenge);
  out += "\",\"origin\":";
  out += json_string_literal(origin);
  out += ",\"crossOrigin\":false}";
  return out;
}

}  // namespace passkey
