/*
 * Runs whole pictures through the conversion and checks what comes out: the dimensions, the exact
 * error text, the size of the file and the survival of transparency. The inputs are generated in
 * memory, and the results are read back with libwebp rather than with the project's own decoder.
 * The first two tests are tables fed through one helper that reduces a conversion to a string.
 */
#include "common/image/convert.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <string>

#include "common/image/test_pictures.h"

namespace image {
namespace {

using testing::Bytes;

// Gives "WxH" on success and the error message otherwise, so that one table can hold both.
std::string outcome(const Bytes& input) {
  auto r = convert_to_256_webp(input);
  if (!r) return r.error().message();
  const auto [w, h] = testing::webp_size(*r);
  return std::to_string(w) + "x" + std::to_string(h);
}

TEST(ConvertTo256Webp, SizesReadBackWithLibwebp) {
  struct Case {
    const char* name;
    Bytes input;
    std::string want;
  };
  // The longer side becomes 256 and the other is rounded: 100 * 256 / 1000 = 25.6 gives 26, and
  // 400 * 256 / 600 = 170.7 gives 171. For 10000x1 the short side would be 0.03, and it is kept at
  // 1.
  const Case cases[] = {
      {"PNG 1000x500", testing::png(testing::scene(1000, 500)), "256x128"},
      {"PNG 1000x100", testing::png(testing::scene(1000, 100)), "256x26"},
      {"JPEG 300x3000", testing::jpeg(testing::scene(300, 3000)), "26x256"},
      {"PNG 256x256 is kept", testing::png(testing::scene(256, 256)), "256x256"},
      {"PNG 100x50 is not enlarged", testing::png(testing::scene(100, 50)), "100x50"},
      {"PNG 257x10", testing::png(testing::scene(257, 10)), "256x10"},
      {"PNG 10000x1", testing::png(testing::scene(10000, 1)), "256x1"},
      {"WebP 600x400", testing::webp_lossless(testing::scene(600, 400)), "256x171"},
      {"animated WebP", testing::animated_webp({testing::scene(300, 200), testing::solid(300, 200, 0, 0, 0, 255)}), "256x171"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.want) << c.name;
}

TEST(ConvertTo256Webp, Refusals) {
  Bytes png = testing::png(testing::scene(120, 80));
  Bytes exactly_at_limit = png;
  // The padding brings the input to the limit exactly, which shows that only larger inputs are
  // refused.
  exactly_at_limit.resize(kMaxInputBytes);  // bytes after IEND are not read
  Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
  struct Case {
    const char* name;
    Bytes input;
    std::string want;
  };
  // The first input is all zeros and of no known format, yet it must report its size: that check
  // comes before the format is looked at. The claimed 30000x30000 pictures would need 3600000000
  // bytes of pixels and have to be refused on their headers alone.
  const Case cases[] = {
      {"10485761 bytes of anything", Bytes(kMaxInputBytes + 1, 0), "Image(\"Image too big. Max size allowed: 10485760\")"},
      {"a PNG padded to exactly 10485760 bytes", exactly_at_limit, "120x80"},
      {"GIF", Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0}, "UnsupportedInputFormat"},
      {"BMP", Bytes{'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0}, "UnsupportedInputFormat"},
      {"empty", Bytes{}, "UnsupportedInputFormat"},
      {"text", text, "UnsupportedInputFormat"},
      {"truncated PNG", Bytes(png.begin(), png.begin() + png.size() / 2), "Image(\"read beyond end of data\")"},
      {"PNG declaring 30000x30000", testing::png_claiming(30000, 30000),
       "Image(\"picture of 30000x30000 pixels exceeds the decoding limit of 536870912 bytes\")"},
      {"JPEG declaring 30000x30000", testing::jpeg_claiming(30000, 30000),
       "Image(\"picture of 30000x30000 pixels exceeds the decoding limit of 536870912 bytes\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.want) << c.name;
}

TEST(ConvertTo256Webp, SizeSearchAndAlpha) {
  // Opaque noise is the hardest case for the size target.
  auto noise = convert_to_256_webp(testing::png(testing::noise(256, 256, 1)));
  ASSERT_TRUE(noise.has_value()) << noise.error().message();
  // 12800 is 1.25 times the 10240 bytes aimed at: the target is not a hard bound for such a
  // picture.
  EXPECT_LE(noise->size(), 12800u);

  // At 300x300 the picture is larger than the box, so its alpha has to survive the resampling as
  // well as the encoding.
  auto translucent = convert_to_256_webp(testing::png(testing::solid(300, 300, 10, 200, 30, 128)));
  ASSERT_TRUE(translucent.has_value());
  WebPBitstreamFeatures features;
  ASSERT_EQ(WebPGetFeatures(translucent->data(), translucent->size(), &features), VP8_STATUS_OK);
  EXPECT_TRUE(features.has_alpha);
  EXPECT_FALSE(features.has_animation);
  EXPECT_EQ(features.format, 1) << "lossy";
  int w = 0, h = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(translucent->data(), translucent->size(), &w, &h);
  ASSERT_NE(rgba, nullptr);
  // The first pixel's alpha and green. Lossy coding shifts colours, so green gets a wider margin
  // than alpha.
  EXPECT_NEAR(rgba[3], 128, 2);
  EXPECT_NEAR(rgba[1], 200, 8);
  WebPFree(rgba);
}

}  // namespace
}  // namespace image
