#include "common/ssh/internal/pem.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/encoding/base64.h"

namespace ssh::pem {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kLabel = "OPENSSH PRIVATE KEY";
constexpr std::size_t kLineLength = 70;

using SecretChars = std::vector<char, base::CleansingAllocator<char>>;

CodecError pre_boundary() { return codec_error::pem("PEM error in pre-encapsulation boundary"); }
CodecError post_boundary() { return codec_error::pem("PEM error in post-encapsulation boundary"); }

// The line starting at `pos` without its line end, and the position after the line end (LF or
// CR LF). A line that runs to the end of the text has no line end.
struct Line {
  std::string_view text;
  std::size_t next;
  bool ended;
};

Line line_at(std::string_view text, std::size_t pos) {
  const std::size_t lf = text.find('\n', pos);
  if (lf == std::string_view::npos) return {text.substr(pos), text.size(), false};
  std::size_t end = lf;
  if (end > pos && text[end - 1] == '\r') --end;
  return {text.substr(pos, end - pos), lf + 1, true};
}

// The label of an encapsulation boundary "<prefix><label>-----".
std::optional<std::string_view> boundary_label(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix) || !line.ends_with(kDashes) || line.size() < prefix.size() + kDashes.size()) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CodecResult<base::SecretBytes> decode(std::string_view text) {
  // The begin line is the first line that starts with "-----BEGIN ".
  std::size_t begin = 0;
  while (!text.substr(begin).starts_with(kBegin)) {
    const std::size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) return std::unexpected(pre_boundary());
    begin = lf + 1;
  }
  if (text.substr(0, begin).find('\0') != std::string_view::npos) {
    return std::unexpected(codec_error::pem("PEM preamble contains invalid data (NUL byte)"));
  }
  const Line first = line_at(text, begin);
  const auto label = boundary_label(first.text, kBegin);
  if (!label || !first.ended) return std::unexpected(pre_boundary());
  if (*label != kLabel) return std::unexpected(codec_error::pem("PEM type label invalid"));

  // The body's characters without line ends, in wiped memory: they are the key.
  SecretChars body;
  body.reserve(text.size() - first.next);
  std::size_t pos = first.next;
  for (;;) {
    if (pos >= text.size()) return std::unexpected(post_boundary());
    const Line line = line_at(text, pos);
    if (line.text.starts_with(kEnd)) {
      const auto end_label = boundary_label(line.text, kEnd);
      if (!end_label || *end_label != kLabel) return std::unexpected(post_boundary());
      if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(line.next), text.end(), is_ascii_space)) {
        return std::unexpected(post_boundary());
      }
      break;
    }
    if (!line.ended) return std::unexpected(post_boundary());
    body.insert(body.end(), line.text.begin(), line.text.end());
    pos = line.next;
  }

  base::SecretBytes out(encoding::base64_decoded_capacity(body.size()));
  const auto n = encoding::base64_decode_into(std::string_view(body.data(), body.size()), out);
  if (!n) return std::unexpected(codec_error::base64(encoding::describe(n.error())));
  out.resize(*n);
  return out;
}

base::SecretBytes encode(std::span<const std::uint8_t> body) {
  const std::string_view begin_line = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string_view end_line = "-----END OPENSSH PRIVATE KEY-----\n";
  const std::size_t chars = encoding::base64_encoded_size(body.size());
  const std::size_t lines = (chars + kLineLength - 1) / kLineLength;

  SecretChars base64(chars);
  encoding::base64_encode_into(body, base64);

  base::SecretBytes out;
  out.reserve(begin_line.size() + chars + lines + end_line.size());
  out.insert(out.end(), begin_line.begin(), begin_line.end());
  for (std::size_t i = 0; i < chars; i += kLineLength) {
    const std::size_t n = std::min(kLineLength, chars - i);
    out.insert(out.end(), base64.begin() + static_cast<std::ptrdiff_t>(i),
               base64.begin() + static_cast<std::ptrdiff_t>(i + n));
    out.push_back('\n');
  }
  out.insert(out.end(), end_line.begin(), end_line.end());
  return out;
}

}  // namespace ssh::pem
