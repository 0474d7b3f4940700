/*
 * Maps a MIME type to a display group. The text is lower-cased, looked up whole in a hash map
 * built from the constant table, and on a miss judged by the part before its first slash. The
 * group's number then serves as an index into the list of names, which ties that list to the order
 * of the enum.
 */
#include "common/file/file_group.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace file {
namespace {

using enum FileGroup;

// Keys must be lower case, since the lookup text has been lower-cased before it is compared. Types
// left out still get a group from their prefix: "image/gif" becomes `image`, while
// "application/zip" becomes `unknown`.
constexpr std::pair<std::string_view, FileGroup> kTable[] = {
    {"audio/aac", audio}, {"audio/x-m4a", audio}, {"audio/mp4", audio}, {"audio/basic", audio},
    {"audio/ac3", audio}, {"audio/x-aiff", audio}, {"audio/flac", audio}, {"audio/matroska", audio},
    {"audio/mpeg", audio}, {"audio/midi", audio}, {"audio/ogg", audio}, {"audio/opus", audio},
    {"audio/vnd.wave", audio}, {"audio/wavpack", audio}, {"audio/x-ms-wma", audio},

    {"image/heic", photo}, {"image/heic-sequence", photo}, {"image/heif", photo}, {"image/heif-sequence", photo},
    {"image/jpeg", photo}, {"image/x-jp2-codestream", photo}, {"image/jp2", photo}, {"image/jpx", photo},
    {"image/jpm", photo}, {"image/jxr", photo}, {"image/jls", photo}, {"image/x-jng", photo}, {"image/jxl", photo},

    {"image/vnd.adobe.photoshop", image}, {"image/png", image}, {"image/x-pfm", image},
    {"image/x-portable-graymap", image}, {"image/x-portable-pixmap", image}, {"image/tiff", image},
    {"image/webp", image}, {"image/bmp", image}, {"image/vnd.microsoft.icon", image},

    {"video/x-amv", video}, {"video/x-m4v", video}, {"video/quicktime", video}, {"video/x-msvideo", video},
    {"video/mp2t", video}, {"video/x-flv", video}, {"video/mj2", video}, {"application/mxf", video},
    {"video/matroska", video}, {"video/x-ms-asf", video}, {"video/mpeg", video}, {"video/mp4", video},
    {"video/ogg", video}, {"video/x-ms-wmv", video},

    {"image/svg+xml", vectorImage},
    {"text/calendar", calendar},
    {"application/msword", word},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", word},
    {"application/vnd.ms-excel", excel},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", excel},
    {"application/vnd.ms-powerpoint", powerPoint},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", powerPoint},
    {"application/pdf", pdf},
    {"application/rtf", document},
    {"application/pgp-keys", key},
    {"text/plain", text},
};
// A new row changes this number, and with it the 63 in the header's comments and in the table
// test.
static_assert(std::size(kTable) == 63);

// Built on first use (the first caller builds, concurrent first callers wait) and only read
// afterwards; never freed.
const std::unordered_map<std::string_view, FileGroup>& table() {
  static const auto* map = new std::unordered_map<std::string_view, FileGroup>(std::begin(kTable), std::end(kTable));
  return *map;
}

std::string to_lower(std::string_view text) {
  // The cast matters where char is signed: byte 0xC3 would be negative there, pass as ASCII and
  // skip the Unicode path.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
  }
  // Full mapping in the root locale (no Turkish or Lithuanian rules): U+212A KELVIN SIGN
  // becomes "k", U+0130 becomes "i" and a combining dot.
  std::string out;
  // toUTF8String appends, so `out` has to start empty. The result can be longer than the input:
  // U+0130 takes two bytes, its lower-case form three.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::span<const std::pair<std::string_view, FileGroup>> mime_group_table() { return kTable; }

std::string_view group_name(FileGroup group) {
  // Must follow the order of the FileGroup enumerators: powerPoint is 10 and excel 11, so
  // "PowerPoint" stands before "Excel". A value outside the enum would read past the array.
  static constexpr std::array<std::string_view, 14> kNames = {
      "Image", "Photo", "VectorImage", "Video", "Audio", "Key", "Text",
      "Calendar", "Pdf", "Word", "PowerPoint", "Excel", "Document", "Unknown"};
  return kNames[static_cast<std::size_t>(group)];
}

FileGroup group_from_mimetype(std::string_view mimetype) {
  const std::string lower = to_lower(mimetype);
  if (auto it = table().find(lower); it != table().end()) return it->second;
  // Without a slash, find gives npos and substr keeps the whole text, so "image" alone counts as
  // an image. `type` points into `lower`, which must outlive it.
  const std::string_view type = std::string_view(lower).substr(0, lower.find('/'));
  if (type == "text") return text;
  if (type == "image") return image;
  if (type == "video") return video;
  if (type == "audio") return audio;
  return unknown;
}

}  // namespace file
