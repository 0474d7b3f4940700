#include "common/file/detector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/url/unicode.h"

namespace file {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kMaxZipDirectory = 1 << 20;
constexpr int kMaxCfbDirectorySectors = 128;

using Mime = std::optional<std::string_view>;

// Bounds-checked reads of a byte span; a field outside it reads as zero, and callers check
// `has` before relying on one.
struct View {
  std::span<const std::uint8_t> b;

  std::size_t size() const { return b.size(); }
  bool has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
  std::uint8_t u8(std::size_t at) const { return at < b.size() ? b[at] : 0; }
  std::uint16_t be16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1)); }
  std::uint16_t le16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at + 1) << 8 | u8(at)); }
  std::uint32_t be32(std::size_t at) const { return std::uint32_t{be16(at)} << 16 | be16(at + 2); }
  std::uint32_t le32(std::size_t at) const { return std::uint32_t{le16(at + 2)} << 16 | le16(at); }
  std::uint64_t le64(std::size_t at) const { return std::uint64_t{le32(at + 4)} << 32 | le32(at); }
  bool eq(std::size_t at, std::string_view s) const {
    return has(at, s.size()) && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
  }
  std::string_view text(std::size_t at, std::size_t n) const {
    if (!has(at, n)) return {};
    return {reinterpret_cast<const char*>(b.data() + at), n};
  }
  View from(std::size_t at) const { return {at < b.size() ? b.subspan(at) : b.subspan(b.size())}; }
};

// What the detector has read: the first bytes, and whether they are the whole content.
struct Head {
  View v;
  bool whole;
};

std::expected<std::vector<std::uint8_t>, SourceError> read_at(ByteSource& source, std::uint64_t offset, std::size_t n) {
  if (auto pos = source.seek(SeekFrom::Start(offset)); !pos) return std::unexpected(pos.error());
  std::vector<std::uint8_t> out(n);
  std::size_t got = 0;
  while (got < n) {
    auto r = source.read(std::span(out).subspan(got));
    if (!r) return std::unexpected(r.error());
    if (*r == 0) break;
    got += *r;
  }
  out.resize(got);
  return out;
}

// The last bytes of the source, as many as it gives contiguously up to the end: a head/tail
// view reads its gap as the end, so shorter windows are tried until one reads whole.
std::expected<std::vector<std::uint8_t>, SourceError> read_tail_window(ByteSource& source, std::uint64_t size,
                                                                      std::size_t max) {
  for (std::size_t window : {max, std::size_t{16384}, std::size_t{4096}, std::size_t{1024}, std::size_t{256}, std::size_t{22}}) {
    if (window > max) continue;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(window, size));
    auto bytes = read_at(source, size - n, n);
    if (!bytes || bytes->size() == n) return bytes;
  }
  return std::vector<std::uint8_t>{};
}

// ---- ISO base media, QuickTime, JPEG 2000 -------------------------------------------------

Mime brand_type(std::string_view brand) {
  static constexpr std::pair<std::string_view, std::string_view> kBrands[] = {
      {"heic", "image/heic"}, {"heix", "image/heic"}, {"heim", "image/heic"}, {"heis", "image/heic"},
      {"hevc", "image/heic-sequence"}, {"hevx", "image/heic-sequence"}, {"hevm", "image/heic-sequence"},
      {"hevs", "image/heic-sequence"}, {"avif", "image/avif"}, {"avis", "image/avif"},
      {"M4A ", "audio/x-m4a"}, {"M4B ", "audio/x-m4a"}, {"M4P ", "audio/x-m4a"},
      {"F4A ", "audio/mp4"}, {"F4B ", "audio/mp4"},
      {"M4V ", "video/x-m4v"}, {"M4VH", "video/x-m4v"}, {"M4VP", "video/x-m4v"},
      {"qt  ", "video/quicktime"},
      {"mp41", "video/mp4"}, {"mp42", "video/mp4"}, {"avc1", "video/mp4"}, {"f4v ", "video/mp4"},
      {"mmp4", "video/mp4"}, {"MSNV", "video/mp4"},
  };
  for (const auto& [b, mime] : kBrands) {
    if (b == brand) return mime;
  }
  if (brand.starts_with("3g2")) return "video/3gpp2";
  if (brand.starts_with("3g")) return "video/3gpp";
  return std::nullopt;
}

Mime iso_media(const View& v) {
  if (!v.eq(4, "ftyp") || !v.has(8, 8)) return std::nullopt;
  const std::uint32_t box = v.be32(0);
  if (box != 0 && box != 1 && box < 16) return std::nullopt;
  const std::size_t end = box < 16 ? v.size() : std::min<std::size_t>(box, v.size());
  if (auto m = brand_type(v.text(8, 4))) return m;
  bool heif = v.eq(8, "mif1"), heif_sequence = v.eq(8, "msf1");
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (auto m = brand_type(v.text(at, 4))) return m;
    heif |= v.eq(at, "mif1");
    heif_sequence |= v.eq(at, "msf1");
  }
  if (heif) return "image/heif";
  if (heif_sequence) return "image/heif-sequence";
  return "application/mp4";
}

Mime quicktime_atom(const View& v) {
  if (!v.has(0, 8)) return std::nullopt;
  const std::uint32_t size = v.be32(0);
  if (size != 0 && size != 1 && size < 8) return std::nullopt;
  for (std::string_view atom : {"moov"sv, "mdat"sv, "wide"sv, "free"sv, "skip"sv, "pnot"sv}) {
    if (v.eq(4, atom)) return "video/quicktime";
  }
  return std::nullopt;
}

Mime jpeg2000(const View& v) {
  if (v.eq(0, "\xFF\x4F\xFF\x51")) return "image/x-jp2-codestream";
  if (!v.eq(0, "\x00\x00\x00\x0CjP  \r\n\x87\n"sv)) return std::nullopt;
  if (v.eq(16, "ftyp")) {
    const std::string_view brand = v.text(20, 4);
    if (brand == "jpx ") return "image/jpx";
    if (brand == "jpm ") return "image/jpm";
    if (brand == "mjp2" || brand == "mj2s") return "video/mj2";
  }
  return "image/jp2";
}

// ---- JPEG ---------------------------------------------------------------------------------

// The first frame header decides: SOF55 is JPEG-LS, any other is JPEG.
std::string_view jpeg_family(const View& v) {
  std::size_t at = 2;
  while (v.has(at, 4) && v.u8(at) == 0xFF) {
    const std::uint8_t marker = v.u8(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xF7) return "image/jls";
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) break;
    if (marker >= 0xD0 && marker <= 0xD9) {
      at += 2;
      continue;
    }
    at += 2 + v.be16(at + 2);
  }
  return "image/jpeg";
}

// ---- RIFF, AIFF, EBML, Ogg, ASF -----------------------------------------------------------

Mime riff(const View& v) {
  if ((v.eq(0, "RF64") || v.eq(0, "BW64")) && v.eq(8, "WAVE")) return "audio/vnd.wave";
  if (!v.eq(0, "RIFF")) return std::nullopt;
  const std::string_view form = v.text(8, 4);
  if (form == "WAVE") return "audio/vnd.wave";
  if (form == "AVI ") return "video/x-msvideo";
  if (form == "WEBP") return "image/webp";
  if (form == "AMV ") return "video/x-amv";
  if (form == "RMID") return "audio/midi";
  return std::nullopt;
}

// An EBML variable-length integer at `at`: its value (with the length marker kept for IDs,
// dropped for sizes) and its length; nothing when it does not fit or is longer than 8 bytes.
struct Vint {
  std::uint64_t value;
  std::size_t length;
  bool unknown;  // a size of all ones: "until the parent ends"
};

std::optional<Vint> vint(const View& v, std::size_t at, bool keep_marker) {
  if (!v.has(at, 1) || v.u8(at) == 0) return std::nullopt;
  const std::uint8_t first = v.u8(at);
  std::size_t length = 1;
  while (!(first & (0x80 >> (length - 1)))) ++length;
  if (!v.has(at, length)) return std::nullopt;
  std::uint64_t value = keep_marker ? first : first & (0xFF >> length);
  bool all_ones = (first & (0xFF >> length)) == (0xFF >> length);
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 8 | v.u8(at + i);
    all_ones &= v.u8(at + i) == 0xFF;
  }
  return Vint{value, length, !keep_marker && all_ones};
}

struct Element {
  std::uint64_t id;
  std::size_t data;  // offset of the content
  std::size_t end;   // offset after it, clamped to the view
};

std::optional<Element> element(const View& v, std::size_t at) {
  auto id = vint(v, at, true);
  if (!id) return std::nullopt;
  auto size = vint(v, at + id->length, false);
  if (!size) return std::nullopt;
  const std::size_t data = at + id->length + size->length;
  const std::size_t end = size->unknown || size->value > v.size() - std::min(data, v.size())
                              ? v.size()
                              : data + static_cast<std::size_t>(size->value);
  return Element{id->value, data, end};
}

// Calls f(element) for each element in [at, end) until f returns false.
template <class F>
void each_element(const View& v, std::size_t at, std::size_t end, F&& f) {
  while (at < end) {
    auto e = element(v, at);
    if (!e || e->data > end || !f(*e)) return;
    at = e->end;
  }
}

Mime ebml(const View& v) {
  auto header = element(v, 0);
  if (!header || header->id != 0x1A45DFA3) return std::nullopt;
  std::string_view doc_type;
  each_element(v, header->data, header->end, [&](const Element& e) {
    if (e.id == 0x4282) doc_type = v.text(e.data, e.end - e.data);
    return true;
  });
  doc_type = doc_type.substr(0, doc_type.find('\0'));
  if (doc_type != "matroska" && doc_type != "webm") return std::nullopt;

  bool video = false, audio = false;
  each_element(v, header->end, v.size(), [&](const Element& segment) {
    if (segment.id != 0x18538067) return true;
    each_element(v, segment.data, segment.end, [&](const Element& child) {
      if (child.id == 0x1F43B675) return false;  // a cluster: the tracks come before it
      if (child.id != 0x1654AE6B) return true;
      each_element(v, child.data, child.end, [&](const Element& entry) {
        if (entry.id != 0xAE) return true;
        each_element(v, entry.data, entry.end, [&](const Element& field) {
          if (field.id == 0x83 && field.end == field.data + 1) {
            video |= v.u8(field.data) == 1;
            audio |= v.u8(field.data) == 2;
          }
          return true;
        });
        return true;
      });
      return false;
    });
    return false;
  });
  const bool audio_only = audio && !video;
  if (doc_type == "webm") return audio_only ? "audio/webm" : "video/webm";
  return audio_only ? "audio/matroska" : "video/matroska";
}

Mime ogg(const View& v) {
  if (!v.eq(0, "OggS")) return std::nullopt;
  enum Codec { none, video, opus, audio, other };
  Codec first = none;
  bool any_video = false, any_audio = false;
  // The first pages of a physical stream begin its logical streams, one codec header each.
  for (std::size_t at = 0; v.eq(at, "OggS") && v.has(at, 27) && (v.u8(at + 5) & 0x02);) {
    const std::size_t segments = v.u8(at + 26);
    if (!v.has(at + 27, segments)) break;
    std::size_t length = 0;
    for (std::size_t i = 0; i < segments; ++i) length += v.u8(at + 27 + i);
    const View packet = v.from(at + 27 + segments);
    at += 27 + segments + length;
    if (packet.eq(0, "fishead\0"sv)) continue;  // the skeleton stream describes the others
    Codec codec = other;
    if (packet.eq(0, "\x80theora") || packet.eq(0, "BBCD\0"sv) || packet.eq(0, "\x80" "daala") ||
        packet.eq(0, "\x01video\0\0\0"sv)) {
      codec = video;
    } else if (packet.eq(0, "OpusHead")) {
      codec = opus;
    } else if (packet.eq(0, "\x01vorbis") || packet.eq(0, "\x7F" "FLAC") || packet.eq(0, "Speex   ")) {
      codec = audio;
    }
    if (first == none) first = codec;
    any_video |= codec == video;
    any_audio |= codec == opus || codec == audio;
  }
  if (any_video) return "video/ogg";
  if (first == opus) return "audio/opus";
  if (any_audio) return "audio/ogg";
  return "application/ogg";
}

constexpr std::string_view kAsfHeader = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr std::string_view kAsfStreamProperties = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kAsfAudio = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
constexpr std::string_view kAsfVideo = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;

Mime asf(const View& v) {
  if (!v.eq(0, kAsfHeader)) return std::nullopt;
  const std::uint64_t header_size = v.le64(16);
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(header_size, v.size()));
  bool video = false, wmv = true, audio = false, wma = true;
  for (std::size_t at = 30; v.has(at, 24) && at + 24 <= end;) {
    const std::uint64_t size = v.le64(at + 16);
    if (size < 24) break;
    if (v.eq(at, kAsfStreamProperties)) {
      if (v.eq(at + 24, kAsfVideo)) {
        video = true;
        const std::string_view codec = v.text(at + 105, 4);
        wmv &= codec == "WMV1" || codec == "WMV2" || codec == "WMV3" || codec == "WMVA" || codec == "WVC1" ||
               codec == "WMVP" || codec == "WVP2";
      } else if (v.eq(at + 24, kAsfAudio)) {
        audio = true;
        const std::uint16_t tag = v.le16(at + 78);
        wma &= (tag >= 0x160 && tag <= 0x163) || tag == 0x0A;
      }
    }
    if (size > end - at) break;
    at += static_cast<std::size_t>(size);
  }
  if (video) return wmv ? "video/x-ms-wmv" : "video/x-ms-asf";
  if (audio && wma) return "audio/x-ms-wma";
  return "video/x-ms-asf";
}

// ---- ZIP and compound files ---------------------------------------------------------------

struct ZipParts {
  bool content_types = false, word = false, xl = false, ppt = false;
  void add(std::string_view name) {
    content_types |= name == "[Content_Types].xml";
    word |= name.starts_with("word/");
    xl |= name.starts_with("xl/");
    ppt |= name.starts_with("ppt/");
  }
  std::string_view mime() const {
    if (content_types && word) return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (content_types && xl) return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (content_types && ppt) return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    return "application/zip";
  }
};

// The entry names of the central directory, found through the end-of-central-directory record
// in the last 64 KiB; false when it cannot be read.
std::expected<bool, SourceError> central_directory(ByteSource& source, std::uint64_t size, ZipParts& parts) {
  auto tail = read_tail_window(source, size, 22 + 65535);
  if (!tail) return std::unexpected(tail.error());
  const View t{*tail};
  if (t.size() < 22) return false;
  std::size_t eocd = t.size() - 22;
  while (!t.eq(eocd, "PK\x05\x06")) {
    if (eocd == 0) return false;
    --eocd;
  }
  const std::uint32_t cd_size = t.le32(eocd + 12);
  const std::uint32_t cd_offset = t.le32(eocd + 16);
  auto cd = read_at(source, cd_offset, std::min<std::size_t>(cd_size, kMaxZipDirectory));
  if (!cd) return std::unexpected(cd.error());
  const View d{*cd};
  if (!d.eq(0, "PK\x01\x02")) return false;
  for (std::size_t at = 0; d.eq(at, "PK\x01\x02") && d.has(at, 46);) {
    const std::size_t name = d.le16(at + 28), extra = d.le16(at + 30), comment = d.le16(at + 32);
    parts.add(d.text(at + 46, name));
    at += 46 + name + extra + comment;
  }
  return true;
}

// The entry names of the local headers in the head, as far as their sizes lead.
void local_headers(const View& v, ZipParts& parts) {
  for (std::size_t at = 0; v.eq(at, "PK\x03\x04") && v.has(at, 30);) {
    const std::size_t name = v.le16(at + 26), extra = v.le16(at + 28);
    const std::uint32_t compressed = v.le32(at + 18);
    parts.add(v.text(at + 30, name));
    if ((v.le16(at + 6) & 0x08) && compressed == 0) return;  // size only in a data descriptor
    if (compressed > v.size()) return;
    at += 30 + name + extra + compressed;
  }
}

std::expected<std::string_view, SourceError> zip(ByteSource& source, const Head& head, std::uint64_t size) {
  ZipParts parts;
  auto found = central_directory(source, size, parts);
  if (!found) return std::unexpected(found.error());
  if (!*found) local_headers(head.v, parts);
  return parts.mime();
}

Mime cfb_stream_type(std::string_view name) {
  if (name == "WordDocument") return "application/msword";
  if (name == "Workbook" || name == "Book") return "application/vnd.ms-excel";
  if (name == "PowerPoint Document") return "application/vnd.ms-powerpoint";
  return std::nullopt;
}

// The type of the first known stream among the directory entries in `sector`.
Mime cfb_entries(const View& sector) {
  for (std::size_t at = 0; sector.has(at, 128); at += 128) {
    const std::size_t name_bytes = sector.le16(at + 64);
    if (sector.u8(at + 66) != 2 || name_bytes < 2 || name_bytes > 64) continue;  // streams only
    std::string name;  // UTF-16LE with a terminating null counted in name_bytes
    for (std::size_t i = 0; i + 1 < name_bytes / 2; ++i) {
      const std::uint16_t unit = sector.le16(at + 2 * i);
      if (unit == 0 || unit > 0x7F) break;
      name += static_cast<char>(unit);
    }
    if (auto m = cfb_stream_type(name)) return m;
  }
  return std::nullopt;
}

std::expected<std::string_view, SourceError> cfb(ByteSource& source, const Head& head) {
  const View& h = head.v;
  const std::uint16_t shift = h.le16(30);
  if (shift == 9 || shift == 12) {
    const std::size_t sector_size = std::size_t{1} << shift;
    const std::size_t per_fat_sector = sector_size / 4;
    const auto read_sector = [&](std::uint32_t id) {
      return read_at(source, (std::uint64_t{id} + 1) * sector_size, sector_size);
    };
    std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> fat;  // the last FAT sector read
    std::uint32_t id = h.le32(48);
    for (int n = 0; n < kMaxCfbDirectorySectors && id < 0xFFFFFFFA; ++n) {
      auto sector = read_sector(id);
      if (!sector) return std::unexpected(sector.error());
      if (sector->size() < sector_size) break;
      if (auto m = cfb_entries(View{*sector})) return *m;
      // The next directory sector, from the FAT sector that the header's first 109 list.
      const std::size_t fat_index = id / per_fat_sector;
      if (fat_index >= 109) break;
      const std::uint32_t fat_id = h.le32(76 + 4 * fat_index);
      if (!fat || fat->first != fat_id) {
        auto bytes = read_sector(fat_id);
        if (!bytes) return std::unexpected(bytes.error());
        if (bytes->size() < sector_size) break;
        fat.emplace(fat_id, std::move(*bytes));
      }
      id = View{fat->second}.le32(4 * (id % per_fat_sector));
    }
  }
  return "application/x-ole-storage";
}

// ---- Audio and video streams --------------------------------------------------------------

// The length of the MPEG audio frame whose header is at `at`, or 0 when it is not one.
std::size_t mpeg_audio_frame(const View& v, std::size_t at) {
  if (!v.has(at, 4) || v.u8(at) != 0xFF || (v.u8(at + 1) & 0xE0) != 0xE0) return 0;
  const int version = (v.u8(at + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = (v.u8(at + 1) >> 1) & 3;    // 1: III, 2: II, 3: I
  const int bitrate_index = v.u8(at + 2) >> 4;
  const int rate_index = (v.u8(at + 2) >> 2) & 3;
  if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return 0;
  static constexpr int kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2 and 2.5, I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2 and 2.5, II and III
  };
  static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const int row = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
  const long bitrate = kBitrates[row][bitrate_index] * 1000L;
  const long rate = kRates[version][rate_index];
  const int padding = (v.u8(at + 2) >> 1) & 1;
  if (layer == 3) return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
  if (layer == 1 && version != 3) return static_cast<std::size_t>(72 * bitrate / rate + padding);
  return static_cast<std::size_t>(144 * bitrate / rate + padding);
}

std::size_t adts_frame(const View& v, std::size_t at) {
  if (!v.has(at, 7) || v.u8(at) != 0xFF || (v.u8(at + 1) & 0xF6) != 0xF0) return 0;
  if (((v.u8(at + 2) >> 2) & 0x0F) >= 13) return 0;
  const std::size_t length = (std::size_t{v.u8(at + 3)} & 3) << 11 | std::size_t{v.u8(at + 4)} << 3 | v.u8(at + 5) >> 5;
  return length >= 7 ? length : 0;
}

// A first frame, and a second one right after it where the head holds it.
bool frames(const View& v, std::size_t at, std::size_t (*frame)(const View&, std::size_t)) {
  const std::size_t length = frame(v, at);
  if (length == 0) return false;
  return !v.has(at + length, 4) || frame(v, at + length) != 0;
}

Mime audio_after_id3(const View& v) {
  if (!v.eq(0, "ID3") || !v.has(0, 10) || v.u8(3) < 2 || v.u8(3) > 4) return std::nullopt;
  std::size_t tag = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (v.u8(i) & 0x80) return std::nullopt;
    tag = tag << 7 | v.u8(i);
  }
  const std::size_t body = 10 + tag + ((v.u8(5) & 0x10) ? 10 : 0);
  if (v.eq(body, "fLaC")) return "audio/flac";
  if (adts_frame(v, body)) return "audio/aac";
  return "audio/mpeg";
}

Mime ac3(const View& v) {
  if (!v.eq(0, "\x0B\x77") || !v.has(0, 6)) return std::nullopt;
  const bool valid = (v.u8(4) >> 6) != 3 && (v.u8(4) & 0x3F) < 38 && (v.u8(5) >> 3) <= 10;
  return valid ? Mime("audio/ac3") : std::nullopt;
}

Mime transport_stream(const View& v) {
  for (std::size_t packet : {188, 192}) {
    const std::size_t first = packet - 188;
    std::size_t syncs = 0;
    for (std::size_t at = first; syncs < 5 && v.has(at, 1); at += packet, ++syncs) {
      if (v.u8(at) != 0x47) {
        syncs = 0;
        break;
      }
    }
    if (syncs >= 2) return "video/mp2t";
  }
  return std::nullopt;
}

// ---- Raster images ------------------------------------------------------------------------

Mime bmp(const View& v) {
  if (!v.eq(0, "BM") || !v.has(0, 18)) return std::nullopt;
  switch (v.le32(14)) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: return "image/bmp";
    default: return std::nullopt;
  }
}

Mime ico(const View& v) {
  if (!v.eq(0, "\x00\x00\x01\x00"sv) || !v.has(0, 22)) return std::nullopt;
  const std::uint16_t count = v.le16(4);
  const std::uint16_t planes = v.le16(10), bits = v.le16(12);
  const bool valid = count > 0 && v.u8(9) == 0 && planes <= 1 &&
                     (bits == 0 || bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                      bits == 32) &&
                     v.le32(14) > 0 && v.le32(18) >= 6u + 16u * count;
  return valid ? Mime("image/vnd.microsoft.icon") : std::nullopt;
}

bool is_space(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Netpbm: "P" and the kind, then the width and the height (comment lines may come between);
// P7 has named header lines instead.
Mime netpbm(const View& v) {
  if (v.u8(0) != 'P' || !v.has(0, 3) || !is_space(v.u8(2))) return std::nullopt;
  const std::uint8_t kind = v.u8(1);
  std::size_t at = 2;
  const auto skip_space = [&] {
    while (v.has(at, 1) && (is_space(v.u8(at)) || v.u8(at) == '#')) {
      if (v.u8(at) == '#') {
        while (v.has(at, 1) && v.u8(at) != '\n') ++at;
      } else {
        ++at;
      }
    }
  };
  const auto number = [&] {
    const std::size_t begin = at;
    while (v.has(at, 1) && v.u8(at) >= '0' && v.u8(at) <= '9') ++at;
    return at > begin && v.has(at, 1) && is_space(v.u8(at));
  };
  skip_space();
  if (kind == '7') {
    for (std::string_view word : {"WIDTH"sv, "HEIGHT"sv, "DEPTH"sv, "MAXVAL"sv, "TUPLTYPE"sv, "ENDHDR"sv}) {
      if (v.eq(at, word)) return "image/x-portable-arbitrarymap";
    }
    return std::nullopt;
  }
  if (!number()) return std::nullopt;
  skip_space();
  if (kind != 'F' && kind != 'f' && !number()) return std::nullopt;
  switch (kind) {
    case '1': case '4': return "image/x-portable-bitmap";
    case '2': case '5': return "image/x-portable-graymap";
    case '3': case '6': return "image/x-portable-pixmap";
    case 'F': case 'f': return "image/x-pfm";
    default: return std::nullopt;
  }
}

// ---- Text ---------------------------------------------------------------------------------

// Valid UTF-8 (an incomplete last sequence allowed when the head is not the whole content)
// without control characters other than tab, line feed, vertical tab, form feed, carriage
// return and escape.
bool is_text(const Head& head) {
  std::string_view text = head.v.text(0, head.v.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && !(c >= '\t' && c <= '\r') && c != 0x1B) || c == 0x7F) return false;
  }
  if (!head.whole) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto c = static_cast<unsigned char>(text[text.size() - back]);
      if (c < 0x80) break;
      if (c >= 0xC0) {
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (length > back) text.remove_suffix(back);
        break;
      }
    }
  }
  return url::is_valid_utf8(text);
}

View after_bom_and_space(const View& v) {
  std::size_t at = v.eq(0, "\xEF\xBB\xBF") ? 3 : 0;
  while (v.has(at, 1) && is_space(v.u8(at))) ++at;
  return v.from(at);
}

bool starts_ignoring_case(const View& v, std::string_view word) {
  if (!v.has(0, word.size())) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    std::uint8_t c = v.u8(i);
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - ('a' - 'A'));
    if (c != static_cast<std::uint8_t>(word[i])) return false;
  }
  return true;
}

// An XML document whose root element is svg: the declaration, comments, processing
// instructions and the document type may come before it.
bool svg(const View& start) {
  const std::string_view text = start.text(0, start.size());
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && is_space(static_cast<std::uint8_t>(text[at]))) ++at;
    std::string_view rest = text.substr(at);
    std::size_t skip = std::string_view::npos;
    if (rest.starts_with("<?")) {
      skip = rest.find("?>");
      if (skip != std::string_view::npos) skip += 2;
    } else if (rest.starts_with("<!--")) {
      skip = rest.find("-->");
      if (skip != std::string_view::npos) skip += 3;
    } else if (rest.starts_with("<!DOCTYPE")) {
      int brackets = 0;
      for (std::size_t i = 9; i < rest.size(); ++i) {
        if (rest[i] == '[') ++brackets;
        if (rest[i] == ']') --brackets;
        if (rest[i] == '>' && brackets <= 0) {
          skip = i + 1;
          break;
        }
      }
    } else {
      for (std::string_view root : {"<svg"sv, "<svg:svg"sv}) {
        if (rest.starts_with(root) && rest.size() > root.size()) {
          const char next = rest[root.size()];
          if (next == '>' || next == '/' || is_space(static_cast<std::uint8_t>(next))) return true;
        }
      }
      return false;
    }
    if (skip == std::string_view::npos) return false;
    at += skip;
  }
}

Mime text_format(const Head& head) {
  if (!is_text(head)) return std::nullopt;
  const View start = after_bom_and_space(head.v);
  if (start.eq(0, "-----BEGIN PGP PUBLIC KEY BLOCK-----") || start.eq(0, "-----BEGIN PGP PRIVATE KEY BLOCK-----")) {
    return "application/pgp-keys";
  }
  if (starts_ignoring_case(start, "BEGIN:VCALENDAR")) return "text/calendar";
  if (svg(start)) return "image/svg+xml";
  return "text/plain";
}

// ---- Dispatch -----------------------------------------------------------------------------

// Formats told apart by a fixed signature; tried first.
Mime signature(const View& v) {
  static constexpr std::pair<std::string_view, std::string_view> kSignatures[] = {
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\x8BJNG\r\n\x1A\n", "image/x-jng"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"II*\0"sv, "image/tiff"},
      {"MM\0*"sv, "image/tiff"},
      {"II+\0"sv, "image/tiff"},
      {"MM\0+"sv, "image/tiff"},
      {"II\xBC\x01", "image/jxr"},
      {"8BPS\0\x01"sv, "image/vnd.adobe.photoshop"},
      {"8BPS\0\x02"sv, "image/vnd.adobe.photoshop"},
      {"\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
      {"\xFF\x0A", "image/jxl"},
      {"fLaC", "audio/flac"},
      {"MThd\0\0\0\x06"sv, "audio/midi"},
      {".snd", "audio/basic"},
      {"wvpk", "audio/wavpack"},
      {"ADIF", "audio/aac"},
      {"FLV\x01", "video/x-flv"},
      {"\0\0\x01\xBA"sv, "video/mpeg"},
      {"\0\0\x01\xB3"sv, "video/mpeg"},
      {"\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02", "application/mxf"},
      {"{\\rtf", "application/rtf"},
      {"%PDF-", "application/pdf"},
      {"\x1F\x8B\x08", "application/gzip"},
      {"7z\xBC\xAF\x27\x1C", "application/x-7z-compressed"},
  };
  for (const auto& [sig, mime] : kSignatures) {
    if (v.eq(0, sig)) return mime;
  }
  if (v.eq(0, "\xFF\xD8\xFF")) return jpeg_family(v);
  if ((v.eq(0, "FORM") && (v.eq(8, "AIFF") || v.eq(8, "AIFC")))) return "audio/x-aiff";
  if (auto m = riff(v)) return m;
  if (auto m = jpeg2000(v)) return m;
  if (auto m = ebml(v)) return m;
  if (auto m = ogg(v)) return m;
  if (auto m = asf(v)) return m;
  if (auto m = iso_media(v)) return m;
  if (auto m = audio_after_id3(v)) return m;
  if (auto m = netpbm(v)) return m;
  return std::nullopt;
}

// Formats with short or structural signatures, tried after the text check so that text is
// never taken for one of them.
Mime weak_signature(const View& v) {
  if (auto m = quicktime_atom(v)) return m;
  if (auto m = bmp(v)) return m;
  if (auto m = ico(v)) return m;
  if (auto m = transport_stream(v)) return m;
  if (auto m = ac3(v)) return m;
  if (frames(v, 0, adts_frame)) return "audio/aac";
  if (frames(v, 0, mpeg_audio_frame)) return "audio/mpeg";
  return std::nullopt;
}

}  // namespace

std::expected<std::string, SourceError> detect_mime_type(ByteSource& source) {
  auto size = source.seek(SeekFrom::End(0));
  if (!size) return std::unexpected(size.error());
  auto bytes = read_at(source, 0, kHeadBytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->empty()) return "application/x-empty";
  const Head head{View{*bytes}, bytes->size() == *size};
  const View& v = head.v;

  if (v.eq(0, "PK\x03\x04") || v.eq(0, "PK\x05\x06") || v.eq(0, "PK\x07\x08")) {
    auto m = zip(source, head, *size);
    if (!m) return std::unexpected(m.error());
    return std::string(*m);
  }
  if (v.eq(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    auto m = cfb(source, head);
    if (!m) return std::unexpected(m.error());
    return std::string(*m);
  }
  if (auto m = signature(v)) return std::string(*m);
  if (auto m = text_format(head)) return std::string(*m);
  if (auto m = weak_signature(v)) return std::string(*m);
  return "application/octet-stream";
}

std::string mime_type_of(ByteSource& source) {
  auto mime = detect_mime_type(source);
  if (!mime) return "application/octet-stream";
  if (*mime == "application/mp4") return "video/mp4";
  if (*mime == "video/x-msvideo") return "video/avi";
  return std::move(*mime);
}

}  // namespace file
