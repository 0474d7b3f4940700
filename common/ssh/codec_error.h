#pragma once

// The SSH key codec's failures: each is one line of text that names what was wrong, which the
// offered SshKeyManager carries as its error's inner text (InvalidPassword("cryptographic
// error")).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ssh {

struct CodecError {
  std::string description;
  friend bool operator==(const CodecError&, const CodecError&) = default;
};

template <class T>
using CodecResult = std::expected<T, CodecError>;

namespace codec_error {

// An algorithm name we do not know, or a public key line whose name is not its blob's.
CodecError unknown_algorithm();
// A name we know but do not handle (certificates): "unsupported algorithm: <name>".
CodecError unsupported_algorithm(std::string_view name);
// Wrong password, unequal check integers, a failed tag, a cipher or KDF we cannot decrypt.
CodecError cryptographic();
CodecError already_decrypted();
CodecError encrypted();
// "ECDSA encoding error: <detail>"
CodecError ecdsa_encoding(std::string_view detail);
// Wrong padding or structure of the private section, or of the container.
CodecError format_encoding();
CodecError public_key_incorrect();
CodecError random_generator();
// "unexpected trailing data at end of message (<n> bytes)"
CodecError trailing_data(std::size_t bytes);
// "Base64 encoding error: <detail>"
CodecError base64(std::string_view detail);
CodecError character_encoding();
CodecError length();
CodecError mpint();
CodecError overflow();
// The PEM armour's own texts ("PEM type label invalid", ...), as they are.
CodecError pem(std::string_view description);

}  // namespace codec_error
}  // namespace ssh
