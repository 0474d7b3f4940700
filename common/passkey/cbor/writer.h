#pragma once

// A small CBOR (RFC 8949) writer for what the authenticator emits: attestation objects and COSE
// public keys. Every item is written in its shortest form with definite lengths; writing map
// members in CTAP2 canonical order (RFC 8949 section 4.2.3: shorter encoded keys first, then
// bytewise) is the caller's part. Nothing in this system parses CBOR.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace passkey::cbor {

class Writer {
 public:
  Writer& unsigned_integer(std::uint64_t value);
  Writer& integer(std::int64_t value);
  Writer& bytes(std::span<const std::uint8_t> value);
  Writer& text(std::string_view value);
  Writer& array(std::uint64_t count);
  Writer& map(std::uint64_t count);
  Writer& boolean(bool value);
  Writer& null();
  Writer& tag(std::uint64_t number);
  Writer& float64(double value);
  // Bytes that already are one encoded item.
  Writer& raw(std::span<const std::uint8_t> encoded);

  const std::vector<std::uint8_t>& data() const { return out_; }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  void head(std::uint8_t major, std::uint64_t argument);
  std::vector<std::uint8_t> out_;
};

// The encoding of one map key, for sorting members into canonical order.
std::vector<std::uint8_t> encoded_integer(std::int64_t value);
std::vector<std::uint8_t> encoded_text(std::string_view value);

// The CTAP2 canonical order of two encoded keys.
bool canonical_less(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace passkey::cbor
