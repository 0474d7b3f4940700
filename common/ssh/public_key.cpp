// The one-line public key form and the comment rule of generated keys.

#include <algorithm>

#include "common/encoding/base64.h"
#include "common/ssh/internal/key_format.h"
#include "common/ssh/ssh_key.h"
#include "common/url/unicode.h"

namespace ssh {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string public_key_line(const PublicKey& key, std::string_view comment) {
  const std::string_view name = algorithm_name(key.kind);
  std::string line;
  line.reserve(name.size() + 1 + encoding::base64_encoded_size(key.blob.size()) + 1 + comment.size());
  line.append(name);
  line += ' ';
  line += encoding::base64_encode(key.blob);
  // Without a comment the line ends at the blob, with no trailing space.
  if (!comment.empty()) {
    line += ' ';
    line.append(comment);
  }
  return line;
}

std::string public_key_line(const PrivateKey& key) {
  return public_key_line(PublicKey{key.kind(), key.public_blob()}, key.comment);
}

CodecResult<PublicKeyLine> read_public_key_line(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  // Trailing white space is gone by now, so a line break found here lies inside the text.
  if (text.find_first_of("\r\n") != std::string_view::npos) return std::unexpected(codec_error::character_encoding());

  const std::size_t name_end = text.find(' ');
  if (name_end == std::string_view::npos) return std::unexpected(codec_error::length());  // no blob
  const std::string_view name = text.substr(0, name_end);
  std::string_view rest = text.substr(name_end + 1);
  // Without a second space find gives npos, which min turns into the end of `rest`. For
  // "ssh-ed25519 AAAA my laptop", blob_end is 4 and the comment "my laptop", inner space kept. Two
  // spaces after the algorithm leave the base64 part empty, an error.
  const std::size_t blob_end = std::min(rest.find(' '), rest.size());
  const std::string_view base64 = rest.substr(0, blob_end);
  const std::string_view comment = blob_end < rest.size() ? rest.substr(blob_end + 1) : std::string_view{};
  if (base64.empty()) return std::unexpected(codec_error::length());

  // Sized to the decoder's upper bound, then cut to the bytes really decoded.
  Bytes blob(encoding::base64_decoded_capacity(base64.size()));
  const auto n = encoding::base64_decode_into(base64, blob);
  if (!n) return std::unexpected(codec_error::base64(encoding::describe(n.error())));
  blob.resize(*n);
  auto key = read_public_blob(blob);
  if (!key) return std::unexpected(std::move(key.error()));
  // The kind comes from the blob; the name in the text only has to agree with it.
  if (algorithm_name(key->kind) != name) return std::unexpected(codec_error::unknown_algorithm());
  return PublicKeyLine{std::move(*key), std::string(comment)};
}

std::string clean_comment(std::string_view comment) {
  std::string spaced(comment);
  // Replaced before trimming, so line breaks at the ends vanish as spaces. A CR LF in the middle
  // becomes two spaces.
  std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return std::string(url::trim_unicode_whitespace(spaced));
}

}  // namespace ssh
