/*
 * Turns text into a QR symbol and the symbol into SVG. svg_qr_code calls encode, which asks
 * optimal_segments for the cheapest split into modes, hands the pieces to qrcodegen and goes on to
 * the next version range when they do not fit; svg_of then writes the dark modules as squares of
 * one path. Text that is too long comes back as a std::expected error, not an exception. The
 * functions share constants but no mutable state.
 */
#include "common/qr/qr_code.h"

#include <qrcodegen.hpp>

#include <array>
#include <limits>

namespace qr {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

// The SegmentMode values 0 to 2 index the arrays of this size and are cast back from the loop
// counters, so the enum, this count and kCharCost have to change together.
constexpr int kModes = 3;

const QrSegment::Mode& library_mode(SegmentMode mode) {
  switch (mode) {
    case SegmentMode::numeric: return QrSegment::Mode::NUMERIC;
    case SegmentMode::alphanumeric: return QrSegment::Mode::ALPHANUMERIC;
    case SegmentMode::byte: break;
  }
  return QrSegment::Mode::BYTE;
}

bool is_alphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
         c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
}

// Has to agree with the library: makeNumeric and makeAlphanumeric throw on a character outside
// their set, and encode catches data_too_long alone.
bool fits(SegmentMode mode, unsigned char c) {
  switch (mode) {
    case SegmentMode::numeric: return c >= '0' && c <= '9';
    case SegmentMode::alphanumeric: return is_alphanumeric(c);
    case SegmentMode::byte: break;
  }
  return true;
}

// Costs in sixths of a bit, so that 3 digits (10 bits) and 2 alphanumeric characters (11 bits)
// cost whole numbers per character; a segment's length is its sum rounded up to whole bits.
constexpr std::array<std::int64_t, kModes> kCharCost = {20, 33, 48};

// Takes and returns sixths: one digit costs 20, which becomes 24, or 4 bits; two cost 40, which
// becomes 42, or 7 bits.
std::int64_t whole_bits(std::int64_t sixths) { return (sixths + 5) / 6 * 6; }

}  // namespace

std::string_view QrCodeError::name() const {
  switch (value) {
    case DataTooLong: return "DataTooLong";
    case InvalidVersion: return "InvalidVersion";
    case UnsupportedCharacterSet: return "UnsupportedCharacterSet";
    case InvalidEciDesignator: return "InvalidEciDesignator";
    case InvalidCharacter: return "InvalidCharacter";
  }
  return "DataTooLong";
}

// Dynamic programming over the bytes with one state per mode, then a walk back along came_from.
// One cost per mode is enough: later bytes add the same amount to two encodings open in the same
// mode, and rounding up keeps their order, so the dearer one cannot win later. Time grows linearly
// with the length, and empty data gives no segments.
std::vector<Segment> optimal_segments(std::string_view data, int version) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::array<std::int64_t, kModes> header;
  for (int m = 0; m < kModes; ++m) {
    header[m] = (4 + library_mode(static_cast<SegmentMode>(m)).numCharCountBits(version)) * 6;
  }
  // cost[m]: the cheapest encoding of the bytes so far whose last segment, still open, has mode
  // m; came_from[i][m]: the mode of byte i - 1 on that encoding.
  std::array<std::int64_t, kModes> cost;
  cost.fill(kNone);
  std::vector<std::array<std::uint8_t, kModes>> came_from(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    std::array<std::int64_t, kModes> next;
    next.fill(kNone);
    for (int m = 0; m < kModes; ++m) {
      if (!fits(static_cast<SegmentMode>(m), c)) continue;
      // The first byte has no predecessor, so it just opens a segment; the walk back does not read
      // came_from[0].
      if (i == 0) {
        next[m] = header[m] + kCharCost[m];
        continue;
      }
      for (int k = 0; k < kModes; ++k) {
        // Skipping unreachable modes also keeps kNone, the largest int64, out of the sums, where
        // it would overflow.
        if (cost[k] == kNone) continue;
        // Staying in the open segment, or closing it (whole bits) and opening one of mode m.
        const std::int64_t candidate = (k == m ? cost[k] : whole_bits(cost[k]) + header[m]) + kCharCost[m];
        // Take "a1" at version 1: a costs 72 + 48 = 120 in byte mode. For 1, staying gives 168,
        // while opening numeric gives 120 + 84 + 20 = 224 and alphanumeric 120 + 78 + 33 = 231, so
        // one byte segment wins. On a tie the lower k is kept.
        if (candidate < next[m]) {
          next[m] = candidate;
          came_from[i][m] = static_cast<std::uint8_t>(k);
        }
      }
    }
    cost = next;
  }
  if (data.empty()) return {};
  int mode = static_cast<int>(SegmentMode::byte);  // every byte fits it
  for (int m = 0; m < kModes; ++m) {
    // The last segment closes here, so totals are compared in whole bits; on a tie the mode chosen
    // so far stays.
    if (cost[m] != kNone && whole_bits(cost[m]) < whole_bits(cost[mode])) mode = m;
  }
  std::vector<Segment> segments;
  std::size_t end = data.size();
  // A change of mode between bytes i - 1 and i means that a segment starts at i. The -1 at i = 0
  // equals no mode and so emits the first segment. Segments come out last to first, hence the
  // reversed return.
  for (std::size_t i = data.size(); i-- > 0;) {
    const int previous = i > 0 ? came_from[i][mode] : -1;
    if (previous != mode) {
      segments.push_back({static_cast<SegmentMode>(mode), i, end});
      end = i;
    }
    mode = previous;
  }
  return {segments.rbegin(), segments.rend()};
}

std::expected<QrCode, QrCodeError> encode(std::string_view data) {
  static constexpr std::array<std::pair<int, int>, 3> kRanges = {{{1, 9}, {10, 26}, {27, 40}}};
  for (const auto& [low, high] : kRanges) {
    std::vector<QrSegment> segments;
    // Within a range the count fields keep one width, so the split made for its highest version is
    // right for the lower ones too.
    for (const Segment& s : optimal_segments(data, high)) {
      const std::string_view part = data.substr(s.begin, s.end - s.begin);
      switch (s.mode) {
        // The library takes a C string for these two modes, and their characters include no NUL
        // that could cut it short. Byte data may contain one, so it is passed as a vector.
        case SegmentMode::numeric: segments.push_back(QrSegment::makeNumeric(std::string(part).c_str())); break;
        case SegmentMode::alphanumeric: segments.push_back(QrSegment::makeAlphanumeric(std::string(part).c_str())); break;
        case SegmentMode::byte: segments.push_back(QrSegment::makeBytes({part.begin(), part.end()})); break;
      }
    }
    try {
      // The library picks the smallest version from low to high that fits. -1 lets it choose the
      // mask, and false keeps level M instead of raising it when there is room.
      return QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, low, high, -1, false);
    } catch (const qrcodegen::data_too_long&) {
      // The next range has wider count fields and larger symbols.
    }
  }
  return std::unexpected(QrCodeError{QrCodeError::DataTooLong});
}

std::string svg_of(const QrCode& code) {
  const int n = code.getSize();
  // Decimal forms of every coordinate, (i + 4) x 8 for i in 0 .. n - 1, and of the side.
  std::vector<std::string> coordinate(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) coordinate[i] = std::to_string((i + 4) * 8);
  const std::string side = std::to_string((n + 8) * 8);

  // The literal pieces; the side comes after each of the first six.
  static constexpr std::array<std::string_view, 6> kBeforeSide = {
      "<?xml version=\"1.0\" standalone=\"yes\"?><svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"",
      "\" height=\"",
      "\" viewBox=\"0 0 ",
      " ",
      "\" shape-rendering=\"crispEdges\"><rect x=\"0\" y=\"0\" width=\"",
      "\" height=\"",
  };
  static constexpr std::string_view kPathStart = "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  static constexpr std::string_view kEnd = "\"/></svg>";

  // The exact size is summed first so that the text is written into a single allocation; a change
  // to what is appended below has to be made here too.
  std::size_t length = kPathStart.size() + kEnd.size();
  for (std::string_view piece : kBeforeSide) length += piece.size() + side.size();
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // The 8 fixed characters are M, the space, h8v8H and V; x and y each appear twice. getModule
      // takes the column first.
      if (code.getModule(c, r)) length += 8 + 2 * (coordinate[c].size() + coordinate[r].size());
    }
  }
  std::string out;
  out.reserve(length);
  for (std::string_view piece : kBeforeSide) {
    out += piece;
    out += side;
  }
  out += kPathStart;
  for (int r = 0; r < n; ++r) {
    const std::string& y = coordinate[r];
    for (int c = 0; c < n; ++c) {
      if (!code.getModule(c, r)) continue;
      const std::string& x = coordinate[c];
      out += 'M';
      out += x;
      out += ' ';
      out += y;
      // Right 8, down 8, back to x and up to y: the outline of one module's square.
      out += "h8v8H";
      out += x;
      out += 'V';
      out += y;
    }
  }
  out += kEnd;
  return out;
}

std::expected<std::string, QrCodeError> svg_qr_code(std::string_view data) {
  auto code = encode(data);
  if (!code) return std::unexpected(code.error());
  return svg_of(*code);
}

}  // namespace qr
