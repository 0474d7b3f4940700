// NSImage(data:): which bytes give a picture. The decoder's own rules are tested with it in
// common/image; these are the limits and formats of favicons from the host.
#include "platform/appkit/image.h"

#include <gtest/gtest.h>

#include <string>

#include "common/image/test_pictures.h"

namespace appkit {
namespace {

namespace pictures = image::testing;
using pictures::Bytes;

Bytes truncated(Bytes bytes) {
  bytes.resize(bytes.size() * 2 / 3);
  return bytes;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string outcome(const Bytes& bytes) {
  auto image = NSImage::fromData(bytes);
  return image ? std::to_string(image->pixelsWide()) + "x" + std::to_string(image->pixelsHigh()) : "none";
}

TEST(NSImage, DecodesPngJpegAndWebpAndNothingElse) {
  const auto scene = pictures::scene(48, 24);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* expected;
  };
  const Case kCases[] = {
      {"PNG", pictures::png(scene), "48x24"},
      {"JPEG", pictures::jpeg(scene), "48x24"},
      {"WebP", pictures::webp_lossless(scene), "48x24"},
      {"animated WebP", pictures::animated_webp({pictures::solid(16, 12, 255, 0, 0, 255), pictures::solid(16, 12, 0, 0, 255, 255)}), "16x12"},
      {"garbage", text("not a picture at all"), "none"},
      {"empty", {}, "none"},
      {"truncated PNG", truncated(pictures::png(scene)), "none"},
      // TurboJPEG would fill the missing rows with grey; the decoder stops at the warning.
      {"truncated JPEG", truncated(pictures::jpeg(scene)), "none"},
      {"truncated WebP", truncated(pictures::webp_lossless(scene)), "none"},
      {"GIF", text("GIF89a\x10\x00\x10\x00\x80\x00\x00"), "none"},
      {"BMP", text("BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"), "none"},
      {"ICO", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}, "none"},
      {"SVG", text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>"), "none"},
      // Refused on the header, before a pixel buffer exists.
      {"PNG of 4097 x 4096", pictures::png_claiming(4097, 4096), "none"},
      {"JPEG of 4096 x 4097", pictures::jpeg_claiming(4096, 4097), "none"},
  };
  for (const auto& c : kCases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.name;
}

TEST(NSImage, MoreThanSixteenMebibytesGiveNone) {
  Bytes png = pictures::png(pictures::noise(8, 8, 1));
  const std::size_t size = png.size();
  png.resize(NSImage::kMaxDataSize, 0);  // what follows the picture is not read
  EXPECT_EQ(outcome(png), "8x8");
  png.push_back(0);
  EXPECT_EQ(outcome(png), "none") << "from " << size << " bytes of picture";
}

}  // namespace
}  // namespace appkit
