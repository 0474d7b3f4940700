/*
 * Builds the codec's error values, keeping the wording of nearly all of them in one place. Each
 * function passes its text, with any detail or count joined in, to make, which wraps it in a
 * CodecError.
 */
#include "common/ssh/codec_error.h"

namespace ssh::codec_error {
namespace {

// Copies the text into the error's own string, so callers may pass a view of a temporary, as the
// functions that join strings do.
CodecError make(std::string_view text) { return CodecError{std::string(text)}; }

}  // namespace

CodecError unknown_algorithm() { return make("unknown algorithm"); }
CodecError unsupported_algorithm(std::string_view name) {
  return make("unsupported algorithm: " + std::string(name));
}
CodecError cryptographic() { return make("cryptographic error"); }
CodecError already_decrypted() { return make("private key is already decrypted"); }
CodecError encrypted() { return make("private key is encrypted"); }
CodecError ecdsa_encoding(std::string_view detail) { return make("ECDSA encoding error: " + std::string(detail)); }
CodecError format_encoding() { return make("format encoding error"); }
CodecError public_key_incorrect() { return make("public key is incorrect"); }
CodecError random_generator() { return make("random number generator failure"); }
// For 3 bytes left over the text ends in "(3 bytes)".
CodecError trailing_data(std::size_t bytes) {
  return make("unexpected trailing data at end of message (" + std::to_string(bytes) + " bytes)");
}
CodecError base64(std::string_view detail) { return make("Base64 encoding error: " + std::string(detail)); }
CodecError character_encoding() { return make("character encoding invalid"); }
CodecError length() { return make("length invalid"); }
CodecError mpint() { return make("`mpint` encoding invalid"); }
CodecError overflow() { return make("internal overflow error"); }
CodecError pem(std::string_view description) { return make(description); }

}  // namespace ssh::codec_error
