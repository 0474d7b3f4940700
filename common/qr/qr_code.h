#pragma once

// QR codes (Model 2, error correction level M) rendered as SVG text.
//
// The text's UTF-8 bytes are split into numeric, alphanumeric and byte segments so that the
// encoded length is smallest (kanji mode is not used). The character-count fields widen at
// versions 10 and 27, so the split is made for each of the ranges 1-9, 10-26 and 27-40 in turn,
// and the first range whose largest version holds the data gives the smallest such version.
// qrcodegen adds the terminator and padding, the error correction, placement and masking.
//
// The SVG text, for a symbol of n modules per side and S = (n + 8) x 8 (8 pixels a module, a
// quiet zone of 4 modules), with no line breaks anywhere:
//   <?xml version="1.0" standalone="yes"?><svg xmlns="http://www.w3.org/2000/svg" version="1.1"
//   width="S" height="S" viewBox="0 0 S S" shape-rendering="crispEdges"><rect x="0" y="0"
//   width="S" height="S" fill="#fff"/><path fill="#000" d="..."/></svg>
// (one space between attributes), where the path has "M<x> <y>h8v8H<x>V<y>" for each dark module
// in row r and column c, x = (c + 4) x 8 and y = (r + 4) x 8, row by row, left to right.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qrcodegen {
class QrCode;
}

namespace qr {

struct QrCodeError {
  // The generator's failures; a text too long for version 40 at level M is DataTooLong.
  enum Case : std::uint8_t { DataTooLong, InvalidVersion, UnsupportedCharacterSet, InvalidEciDesignator, InvalidCharacter };
  Case value;
  std::string_view name() const;
  std::string message() const { return std::string(name()); }
  friend bool operator==(const QrCodeError&, const QrCodeError&) = default;
};

enum class SegmentMode : std::uint8_t { numeric, alphanumeric, byte };

struct Segment {
  SegmentMode mode;
  std::size_t begin, end;  // byte offsets into the data
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The segmentation of `data` with the smallest encoded length for symbols whose
// character-count fields are those of `version` (only its range matters).
std::vector<Segment> optimal_segments(std::string_view data, int version);

// The symbol for `data` at level M, at the smallest version that holds it.
std::expected<qrcodegen::QrCode, QrCodeError> encode(std::string_view data);

std::string svg_of(const qrcodegen::QrCode& code);

std::expected<std::string, QrCodeError> svg_qr_code(std::string_view data);

}  // namespace qr
