/*
 * Writes and reads the two-field metadata message directly as wire bytes, with no generated
 * message class. encode adds up the size of both texts, refuses a total over the limit and then
 * appends the texts in number order. decode walks the input tag by tag, keeps fields 1 and 2 and
 * steps over the rest. Since an empty text is written as nothing, an absent field and an empty one
 * read back the same.
 */
#include "types/protos/file_metadata/file_metadata.h"

#include <string>
#include <string_view>

#include "types/protos/wire_reader.h"

namespace file_metadata {
namespace {

// A tag byte is the field number times 8 plus the wire type, here 2 for length-delimited: 1 * 8 +
// 2 = 0x0A and 2 * 8 + 2 = 0x12.
constexpr std::uint8_t kNameTag = 0x0A;
constexpr std::uint8_t kMimeTypeTag = 0x12;

// Each varint byte carries seven bits, so 200 takes two bytes: it is not below 0x80, and 200 >> 7
// = 1 is.
std::uint64_t varint_size(std::uint64_t value) {
  std::uint64_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Must count exactly what write_field appends, because encode checks and reserves by this sum:
// tag, length varint, text.
std::uint64_t field_size(std::string_view text) {
  return text.empty() ? 0 : 1 + varint_size(text.size()) + text.size();
}

void write_field(std::vector<std::uint8_t>& out, std::uint8_t tag, std::string_view text) {
  if (text.empty()) return;
  out.push_back(tag);
  for (std::uint64_t value = text.size();; value >>= 7) {
    if (value < 0x80) {
      out.push_back(static_cast<std::uint8_t>(value));
      break;
    }
    // The cast keeps the low eight bits and 0x80 marks that more follow: 200 gives C8, then 01.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
  }
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, protos::EncodeError> encode(const models::ItemAttachmentContent& content) {
  const std::uint64_t size = field_size(content.name) + field_size(content.mimeType);
  if (auto fits = protos::check_encoded_size(size); !fits) return std::unexpected(fits.error());
  std::vector<std::uint8_t> out;
  out.reserve(size);
  write_field(out, kNameTag, content.name);
  write_field(out, kMimeTypeTag, content.mimeType);
  return out;
}

std::expected<models::ItemAttachmentContent, protos::DecodeError> decode(std::span<const std::uint8_t> bytes) {
  const auto fail = [](std::string what) {
    return std::unexpected(protos::DecodeError{"failed to decode FileMetadata: " + what});
  };
  if (!protos::wire::readable_size(bytes.size())) return fail("input larger than 2147483647 bytes");
  models::ItemAttachmentContent content;
  protos::wire::Reader reader(bytes.data());
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    // reader.tag moves p, so the tag's start is kept for the error offsets.
    const std::uint8_t* at = p;
    std::uint32_t number, wire_type;
    if (!reader.tag(p, end, number, wire_type)) return fail(reader.error());
    if ((number != 1 && number != 2) || wire_type != protos::wire::kLengthDelimited) {
      if (!reader.unknown(p, end, at, number, wire_type, 0)) return fail(reader.error());
      continue;
    }
    std::uint64_t length;
    if (!reader.length_delimited(p, end, false, length)) return fail(reader.error());
    // length_delimited has already refused a length that runs past the end, so p and length stay
    // within the input here.
    if (!protos::wire::valid_utf8(p, length)) {
      reader.fail(at, number == 1 ? "invalid UTF-8 in the file name" : "invalid UTF-8 in the MIME type");
      return fail(reader.error());
    }
    (number == 1 ? content.name : content.mimeType).assign(reinterpret_cast<const char*>(p), length);
    p += length;
  }
  return content;
}

}  // namespace file_metadata
