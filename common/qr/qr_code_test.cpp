/*
 * Checks the QR code from four sides: the SVG text, the version chosen at the capacity limits, the
 * segmentation against an exhaustive search, and the text read back by a separate decoder. bits_of
 * prices segmentations in whole bits for both sides of the search comparison, while shortest_bits
 * finds the minimum without calling optimal_segments. Test data is fixed or comes from a seeded
 * generator, so a failure can be repeated.
 */
#include "common/qr/qr_code.h"

#include <gtest/gtest.h>
#include <qrcodegen.hpp>

#include <algorithm>
#include <random>
#include <string>

#include "common/qr/zbar_reader.h"

namespace qr {
namespace {

// A failed encode gives 0, which cannot be mistaken for a symbol because versions start at 1.
int version_of(std::string_view text) {
  auto code = encode(text);
  return code ? code->getVersion() : 0;
}

// "hello" fits version 1 with 21 modules a side, so the image side is (21 + 8) x 8 = 232. The path
// starts at (0 + 4) x 8 = 32 with the top row of the upper-left finder pattern, hence the dark
// modules at 32 and 40.
TEST(QrSvg, TextForm) {
  auto svg = svg_qr_code("hello");
  ASSERT_TRUE(svg.has_value());
  const std::string head =
      "<?xml version=\"1.0\" standalone=\"yes\"?><svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
      "width=\"232\" height=\"232\" viewBox=\"0 0 232 232\" shape-rendering=\"crispEdges\"><rect x=\"0\" y=\"0\" "
      "width=\"232\" height=\"232\" fill=\"#fff\"/><path fill=\"#000\" d=\"M32 32h8v8H32V32M40 32h8v8H40V32";
  EXPECT_EQ(svg->substr(0, head.size()), head);
  EXPECT_TRUE(svg->ends_with("\"/></svg>"));
  EXPECT_EQ(svg->find('\n'), std::string::npos);
  // Holds where reserve allocates just what is asked for: a length counted too small in svg_of
  // would make the string grow, and one too large would leave spare capacity.
  EXPECT_EQ(svg->capacity(), svg->size()) << "reserved exactly";

  // One group per dark module, in row order: the last is the bottom-left finder's corner row.
  const auto code = encode("hello");
  int dark = 0;
  for (int y = 0; y < code->getSize(); ++y) {
    for (int x = 0; x < code->getSize(); ++x) dark += code->getModule(x, y);
  }
  // The fixed pieces contain no capital M, so this counts path groups alone.
  EXPECT_EQ(std::count(svg->begin(), svg->end(), 'M'), dark);
  EXPECT_NE(svg->find("M32 192h8v8H32V192"), std::string::npos);
}

TEST(QrSvg, VersionsAndCapacity) {
  struct Case {
    const char* name;
    std::string text;
    int version;  // 0: DataTooLong
  };
  // Most limits come in pairs, the longest text that fits and one character more. The mixed row
  // takes 4 + 16 + 8 x 2200 = 17620 bits for the letters and 4 + 14 + 1000 = 1018 for the digits,
  // 18638 in all, just under the 18668 of the 2331 letters that fit.
  const Case cases[] = {
      {"hello", "hello", 1},
      {"empty", "", 1},
      {"180 bytes fill version 9", std::string(180, 'a'), 9},
      {"181 bytes move to the second range", std::string(181, 'a'), 10},
      {"2331 lower-case letters", std::string(2331, 'a'), 40},
      {"2332 lower-case letters", std::string(2332, 'a'), 0},
      {"5596 digits", std::string(5596, '7'), 40},
      {"5597 digits", std::string(5597, '7'), 0},
      {"3391 alphanumeric", std::string(3391, 'Z'), 40},
      {"3392 alphanumeric", std::string(3392, 'Z'), 0},
      // As one byte segment 2331 + 10 bytes do not fit; digits in numeric mode make room.
      {"letters and a long run of digits", std::string(2200, 'a') + std::string(300, '1'), 40},
  };
  for (const auto& c : cases) EXPECT_EQ(version_of(c.text), c.version) << c.name;
  EXPECT_EQ(svg_qr_code(std::string(2332, 'a')), std::unexpected(QrCodeError{QrCodeError::DataTooLong}));
  EXPECT_EQ(QrCodeError{QrCodeError::DataTooLong}.message(), "DataTooLong");
  // Version 40 has 177 modules a side, and (177 + 8) x 8 = 1480.
  EXPECT_TRUE(svg_qr_code(std::string(2331, 'a'))->starts_with(
      "<?xml version=\"1.0\" standalone=\"yes\"?><svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1480\""));
}

// Bits of a segmentation by the standard's rules: a 4-bit mode, the count field, then 10 bits
// per 3 digits (4 or 7 for the rest), 11 per 2 alphanumeric characters (6 for the rest), 8 per
// byte.
int bits_of(const std::vector<Segment>& segments, int version) {
  int bits = 0;
  for (const auto& s : segments) {
    const int n = static_cast<int>(s.end - s.begin);
    switch (s.mode) {
      case SegmentMode::numeric:
        // Ten digits at version 1 take 4 + 10 + 10 x 3 + 4 = 48 bits, the last digit costing 4 on
        // its own.
        bits += 4 + qrcodegen::QrSegment::Mode::NUMERIC.numCharCountBits(version) + 10 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 == 1 ? 4 : 7);
        break;
      case SegmentMode::alphanumeric:
        bits += 4 + qrcodegen::QrSegment::Mode::ALPHANUMERIC.numCharCountBits(version) + 11 * (n / 2) + 6 * (n % 2);
        break;
      case SegmentMode::byte: bits += 4 + qrcodegen::QrSegment::Mode::BYTE.numCharCountBits(version) + 8 * n; break;
    }
  }
  return bits;
}

TEST(OptimalSegments, ObviousSplits) {
  using enum SegmentMode;
  EXPECT_EQ(optimal_segments("0123456789", 1), (std::vector<Segment>{{numeric, 0, 10}}));
  EXPECT_EQ(optimal_segments("HELLO WORLD", 1), (std::vector<Segment>{{alphanumeric, 0, 11}}));
  EXPECT_EQ(optimal_segments("hello", 1), (std::vector<Segment>{{byte, 0, 5}}));
  // Thirteen digits are worth two switches: 36 + 58 + 36 = 130 bits, against 4 + 8 + 8 x 19 = 164
  // for one byte segment.
  EXPECT_EQ(optimal_segments("abc0123456789012def", 1),
            (std::vector<Segment>{{byte, 0, 3}, {numeric, 3, 16}, {byte, 16, 19}}));
  EXPECT_EQ(optimal_segments("a1", 1), (std::vector<Segment>{{byte, 0, 2}}));
  EXPECT_EQ(optimal_segments("", 1), std::vector<Segment>{});
}

// The shortest encoding by trying every last segment: best[i] is the fewest bits for the first
// i bytes, over each start j and each mode that holds bytes j to i. Exact in whole bits.
int shortest_bits(std::string_view data, int version) {
  // Spells out the character sets itself, so that a mistake in the encoder's own test of them
  // shows up as a difference.
  const auto holds = [&](SegmentMode mode, std::size_t j, std::size_t i) {
    for (std::size_t k = j; k < i; ++k) {
      const char c = data[k];
      if (mode == SegmentMode::numeric && !(c >= '0' && c <= '9')) return false;
      if (mode == SegmentMode::alphanumeric &&
          std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:").find(c) == std::string_view::npos) {
        return false;
      }
    }
    return true;
  };
  // The maximum is a placeholder and does not enter a sum: byte mode holds any bytes, so best[j]
  // is set before a later i reads it.
  std::vector<int> best(data.size() + 1, std::numeric_limits<int>::max());
  best[0] = 0;
  for (std::size_t i = 1; i <= data.size(); ++i) {
    // Trying each start and rescanning the piece takes time with the cube of the length, which is
    // bearable for the at most 5 x 16 = 80 bytes of the random test.
    for (std::size_t j = 0; j < i; ++j) {
      for (auto mode : {SegmentMode::numeric, SegmentMode::alphanumeric, SegmentMode::byte}) {
        if (holds(mode, j, i)) best[i] = std::min(best[i], best[j] + bits_of({{mode, j, i}}, version));
      }
    }
  }
  return best.back();
}

TEST(OptimalSegments, NoSegmentationIsShorter) {
  // The seed is fixed and the draws use % rather than a distribution, so the same strings come up
  // with any standard library.
  std::mt19937 rng(5);
  // Runs of one class of byte each, so that switching modes is sometimes worth it and
  // sometimes only almost.
  const std::string classes[] = {"0123456789", "ABZ :-", "az\xC3\xA9"};
  for (int round = 0; round < 300; ++round) {
    std::string data;
    for (int run = 1 + rng() % 5; run > 0; --run) {
      const std::string& cls = classes[rng() % 3];
      // Single bytes are drawn, so the two bytes of é can come apart; segmentation looks at bytes
      // and does not need valid UTF-8.
      for (int n = 1 + rng() % 16; n > 0; --n) data += cls[rng() % cls.size()];
    }
    // One version from each range of count-field widths.
    for (int version : {1, 10, 27}) {
      // Lengths are compared, not segments, because different splits can be equally short.
      EXPECT_EQ(bits_of(optimal_segments(data, version), version), shortest_bits(data, version))
          << "\"" << data << "\" at version " << version;
    }
  }
}

TEST(QrSvg, ReadBackByAnIndependentDecoder) {
  if (!testing::zbar_tools_present()) GTEST_SKIP() << testing::kMissingTools;
  std::string digits;
  // Steps of 7 run through all ten digits, 0 7 4 1 8 5 2 9 6 3, so neighbours differ and swapped
  // digits would show.
  for (int i = 0; i < 5596; ++i) digits += static_cast<char>('0' + i * 7 % 10);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"hello", "hello"},
      {"UTF-8 text", "Grüße aus Zürich, 東京 🚀"},
      {"modes that switch", "Order 12345678901234567890 for ACME-42: ok, thanks!"},
      {"digits near the limit", digits},
      {"2331 lower-case letters", std::string(2331, 'q')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    auto svg = svg_qr_code(c.text);
    ASSERT_TRUE(svg.has_value()) << c.name;
    EXPECT_EQ(testing::read_back(*svg), c.text) << c.name;
  }
}

}  // namespace
}  // namespace qr
