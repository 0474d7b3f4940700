#pragma once

// The kind of file a host shows for a MIME type (an icon, a preview), from a fixed table of 63
// MIME types and, for any other text, the part before its first slash.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace file {

// Camera and photographic formats (HEIC/HEIF, JPEG and its family) are `photo`, other raster
// formats `image`, SVG `vectorImage`.
enum class FileGroup : std::uint8_t {
  image, photo, vectorImage, video, audio, key, text, calendar, pdf, word, powerPoint, excel, document, unknown,
};

// The 63 MIME types of the table (all lower case) and their groups. No type maps to `unknown`.
std::span<const std::pair<std::string_view, FileGroup>> mime_group_table();

// The core's own spelling of a group ("Image", "VectorImage", ...).
std::string_view group_name(FileGroup group);

// `mimetype` lower-cased by Unicode's full mapping (nothing trimmed, parameters kept) and looked
// up whole in the table; otherwise "text", "image", "video" and "audio" before the first slash
// give their group and anything else `unknown`. `mimetype` must be valid UTF-8.
FileGroup group_from_mimetype(std::string_view mimetype);

}  // namespace file
