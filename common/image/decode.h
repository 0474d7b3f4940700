#pragma once

// Decoding of PNG, JPEG and WebP pictures into 8-bit RGBA, for every caller that turns picture
// bytes into pixels (the image converter, the design system's images).
//
// The format comes from the signature. The header's dimensions are read first, and width x
// height x 4 is checked against the caller's limit in 64 bits before any pixel buffer exists.
// Each decoder's failure stays inside: it comes back as its description (libpng's,
// TurboJPEG's, or ours for libwebp's status codes), never as a crash, a longjmp or a partial
// picture.
//  PNG: libpng's simplified API, any bit depth and colour type.
//  JPEG: TurboJPEG, stopping at the first warning (a truncated file fails instead of decoding
//   grey) and limiting progressive scans; CMYK files are refused.
//  WebP: still pictures decoded into our buffer; an animated one gives its first frame, held
//   in the animation decoder's canvas (no copy).
// EXIF orientation is not applied.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace image {

enum class Format : std::uint8_t { png, jpeg, webp };

// PNG, JPEG or WebP by the leading bytes; nothing for anything else.
std::optional<Format> sniff_format(std::span<const std::uint8_t> bytes);

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // width x height pixels of R, G, B, A (alpha not premultiplied), rows top to bottom, no
  // padding between rows.
  std::shared_ptr<const std::uint8_t[]> rgba;
};

struct DecodeError {
  enum Kind : std::uint8_t { unsupported_format, failed };
  Kind kind;
  std::string text;  // failed: the decoder's description
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

inline constexpr std::uint64_t kMaxDecodedBytes = 536870912;

std::expected<Picture, DecodeError> decode(std::span<const std::uint8_t> bytes,
                                           std::uint64_t max_decoded_bytes = kMaxDecodedBytes);

}  // namespace image
