/*
 * Checks one conversion and the messages for a wrong format and for oversized input.
 */
#include "mobile/image/image_converter.h"

#include <gtest/gtest.h>

#include "common/image/test_pictures.h"

namespace mobile {
namespace {

TEST(ImageConverter, ResultAndMessages) {
  const ImageConverter converter;
  // The longer side shrinks from 512 to 256 and the ratio is kept, so 256 becomes 128.
  auto webp = converter.convert_to_256_webp(image::testing::png(image::testing::scene(512, 256)));
  ASSERT_TRUE(webp.has_value());
  EXPECT_EQ(image::testing::webp_size(*webp), std::make_pair(256, 128));

  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(base::message_of(converter.convert_to_256_webp(gif).error()), "UnsupportedInputFormat");
  // One byte past the limit; the bytes are no picture either, so the size must be checked before
  // the format.
  const std::vector<std::uint8_t> huge(10485761, 'x');
  EXPECT_EQ(base::message_of(converter.convert_to_256_webp(huge).error()),
            "Image(\"Image too big. Max size allowed: 10485760\")");
}

}  // namespace
}  // namespace mobile
