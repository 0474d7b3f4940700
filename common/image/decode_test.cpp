/*
 * Checks decode() on pictures that the image::testing helpers encode in memory, so the expected
 * pixels, sizes and messages are known beforehand. Inputs that should decode are compared with
 * their source picture. The refusal tests pass their inputs through failure(), which folds any
 * outcome into one string. The limit tests rely on headers that claim far more pixels than the
 * data holds, which can be reported by size only if the check runs on the header.
 */
#include "common/image/decode.h"

#include <gtest/gtest.h>

#include <string>

#include "common/image/test_pictures.h"

namespace image {
namespace {

using testing::Bytes;

Bytes pixels_of(const Picture& p) { return Bytes(p.rgba.get(), p.rgba.get() + std::size_t{p.width} * p.height * 4); }

// A success also becomes a string, so a case that wrongly decodes prints the size it got. For an
// unsupported format the kind alone decides, and the error's text is ignored.
std::string failure(const Bytes& input, std::uint64_t limit = kMaxDecodedBytes) {
  auto r = decode(input, limit);
  if (r) return "decoded " + std::to_string(r->width) + "x" + std::to_string(r->height);
  return r.error().kind == DecodeError::unsupported_format ? "unsupported" : r.error().text;
}

TEST(Decode, LosslessFormatsGiveTheirPixels) {
  // Random alpha may put colour under fully transparent pixels; whole-buffer equality still holds
  // because webp_lossless() encodes with `exact` set.
  const auto picture = testing::noise(37, 21, 3, true);
  for (const Bytes& encoded : {testing::png(picture), testing::webp_lossless(picture)}) {
    auto r = decode(encoded);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->width, 37u);
    EXPECT_EQ(r->height, 21u);
    EXPECT_EQ(pixels_of(*r), picture.pixels);
  }
  // JPEG is lossy, hence the tolerance of 3. A single colour loses nothing to chroma subsampling,
  // and alpha must come back as 255 since JPEG stores none.
  auto jpeg = decode(testing::jpeg(testing::solid(40, 30, 200, 100, 50, 255)));
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
  EXPECT_EQ(jpeg->width, 40u);
  EXPECT_EQ(jpeg->height, 30u);
  EXPECT_NEAR(jpeg->rgba[0], 200, 3);
  EXPECT_EQ(jpeg->rgba[3], 255);
}

TEST(Decode, AnimatedWebpGivesItsFirstFrame) {
  // Red and blue differ in each pixel, so showing the second frame or mixing the two would fail
  // the comparison.
  const auto first = testing::solid(16, 12, 255, 0, 0, 255), second = testing::solid(16, 12, 0, 0, 255, 255);
  auto r = decode(testing::animated_webp({first, second}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->width, 16u);
  EXPECT_EQ(r->height, 12u);
  EXPECT_EQ(pixels_of(*r), first.pixels);
}

TEST(Decode, LimitIsCheckedOnTheHeaderBeforeAnyPixelBuffer) {
  // 30000 x 30000 x 4 is 3600000000 bytes: over the limit, still below 2^32, and each side fits
  // JPEG's 16-bit fields.
  const std::string huge = "picture of 30000x30000 pixels exceeds the decoding limit of 536870912 bytes";
  EXPECT_EQ(failure(testing::png_claiming(30000, 30000)), huge);
  EXPECT_EQ(failure(testing::jpeg_claiming(30000, 30000)), huge);
  // 11585 x 11585 x 4 is just below 2^29; one more column is over.
  EXPECT_EQ(failure(testing::png_claiming(11586, 11585)),
            "picture of 11586x11585 pixels exceeds the decoding limit of 536870912 bytes");
  // The width is above PNG's maximum of 2^31 - 1, and width x height x 4 would be near 2^65, past
  // 64 bits.
  EXPECT_EQ(failure(testing::png_claiming(0xFFFFFFF0u, 0x7FFFFFFFu)).find("exceeds"), std::string::npos)
      << "libpng refuses these itself";

  // 10 x 10 x 4 is exactly 400 bytes: a limit equal to the size passes, one byte less refuses.
  const auto small = testing::noise(10, 10, 1);
  EXPECT_EQ(failure(testing::png(small), 400), "decoded 10x10");
  EXPECT_EQ(failure(testing::png(small), 399), "picture of 10x10 pixels exceeds the decoding limit of 399 bytes");
  EXPECT_EQ(failure(testing::webp_lossless(small), 399), "picture of 10x10 pixels exceeds the decoding limit of 399 bytes");
  EXPECT_EQ(failure(testing::animated_webp({small, small}), 399),
            "picture of 10x10 pixels exceeds the decoding limit of 399 bytes");
}

TEST(Decode, DecoderFailuresComeBackAsTexts) {
  const auto picture = testing::scene(64, 64);
  const Bytes png = testing::png(picture), jpeg = testing::jpeg(picture), webp = testing::webp_lossless(picture);
  const auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
  struct Case {
    const char* name;
    Bytes input;
    std::string want;
  };
  // The three bytes of the JPEG signature are enough to select that decoder, so the failure is the
  // decoder's and not "unsupported". The WAVE entry shows that RIFF alone does not make a WebP.
  const Case cases[] = {
      {"PNG cut in its image data", cut(png, png.size() / 2), "read beyond end of data"},
      {"PNG cut after the signature", cut(png, 8), "read beyond end of data"},
      {"JPEG cut in its scan", cut(jpeg, jpeg.size() / 2), "Premature end of JPEG file"},
      {"JPEG signature alone", cut(jpeg, 3), "picture has no pixels"},
      {"WebP cut in its data", cut(webp, webp.size() / 2), "WebP data is truncated"},
      {"CMYK JPEG", testing::jpeg(picture, 90, true), "CMYK JPEG pictures are not supported"},
      {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "unsupported"},
      {"BMP", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, "unsupported"},
      {"RIFF that is not WebP", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "unsupported"},
      {"empty", Bytes{}, "unsupported"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.input), c.want) << c.name;
}

}  // namespace
}  // namespace image
