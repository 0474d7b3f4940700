// Export responses against a prepared importer state (one fixed key pair and request). The
// first byte picks what the rest is:
//   even: the response bytes themselves (reading, the checks before the open, HPKE open);
//   odd:  the sealed plaintext, which the harness seals into a valid response to the state, so
//         that the inflater, the UTF-8 check and the CXF import see hostile bytes too (the AEAD
//         is picked by the byte's other bits).
// Every input is imported or fails with one of the importer's errors, never InvalidState (the
// state is given) and never a crash. Inflation is capped at 1 MiB here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "common/cxf/cxp.h"
#include "common/hpke/internal/context.h"

namespace {

const cxp::ImporterState& prepared() {
  static const cxp::ImporterState state = [] {
    std::uint8_t ikm[32] = {};
    for (int i = 0; i < 32; ++i) ikm[i] = static_cast<std::uint8_t>(i);
    auto key_pair = hpke::derive_key_pair(ikm);
    if (!key_pair) std::abort();
    auto text = cxp::serialize_export_request({"Fuzz importer", {}}, key_pair->public_key);
    if (!text) std::abort();
    return cxp::ImporterState{std::move(*key_pair), "Fuzz importer", std::move(*text)};
  }();
  return state;
}

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const cxp::ImporterState& state = prepared();
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::string sealed_response;
  std::span<const std::uint8_t> response = rest;
  if (data[0] & 1) {
    constexpr hpke::Aead kAeads[] = {hpke::Aead::ChaCha20Poly1305, hpke::Aead::Aes128Gcm, hpke::Aead::Aes256Gcm};
    const hpke::Aead aead = kAeads[(data[0] >> 1) % 3];
    const std::uint8_t ikm_e[32] = {7};
    const auto sealed = hpke::internal::seal_with_ikm(aead, state.key_pair.public_key, bytes(state.importer_name),
                                                      bytes(state.request_text), rest, ikm_e);
    if (!sealed) std::abort();
    auto text = cxp::serialize_export_response(aead, sealed->enc, "Fuzz exporter", sealed->ciphertext);
    if (!text) std::abort();
    sealed_response = std::move(*text);
    response = bytes(sealed_response);
  }
  cxp::ImporterState copy{hpke::KeyPair{state.key_pair.private_key, state.key_pair.public_key}, state.importer_name,
                          state.request_text};
  const auto result = cxp::process_export_response(std::move(copy), response, 1 << 20);
  if (!result && result.error().value == cxp::CxpError::InvalidState) std::abort();
  if ((data[0] & 1) && !result && result.error().text.starts_with("HPKE open failed")) std::abort();
  return 0;
}
