/*
 * Checks one or more results of each FileDecoder operation, then the refusal of texts that are not
 * UTF-8.
 */
#include "mobile/file/file_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace mobile {
namespace {

TEST(FileDecoder, Operations) {
  const FileDecoder decoder;
  EXPECT_EQ(decoder.get_filegroup_from_mimetype("IMAGE/JPEG"), FileGroup::photo);
  // The eight signature bytes and the first chunk length, 13; the rest of a picture is not needed
  // for detection.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_EQ(decoder.get_mimetype_from_content(png), "image/png");
  EXPECT_EQ(decoder.get_mimetype_from_content({}), "application/x-empty");
  EXPECT_EQ(decoder.get_mimetype_from_content_head_tail(png, {}, 1 << 20), "image/png");
  // An empty head decides the answer, even with a size of 1048576 and PNG bytes in the tail.
  EXPECT_EQ(decoder.get_mimetype_from_content_head_tail({}, png, 1 << 20), "application/x-empty");
  EXPECT_EQ(decoder.sanitize_filename("a/b:c*d.txt", false), "abcd.txt");
  // "con" is a reserved device name on Windows, with or without an extension.
  EXPECT_EQ(decoder.sanitize_filename("con.txt", true), "") << "an empty name is a success";
  EXPECT_EQ(library_version(), "2.4.2");
}

TEST(FileDecoder, TextsThatAreNotUtf8AreRefused) {
  const FileDecoder decoder;
  EXPECT_EQ(decoder.get_filegroup_from_mimetype("image/\xFF"),
            std::unexpected(base::InternalError{"argument mimetype: not valid UTF-8"}));
  EXPECT_EQ(decoder.sanitize_filename("a\xC3", true), std::unexpected(base::InternalError{"argument name: not valid UTF-8"}));
  // ED A0 80 would decode to U+D800, which UTF-8 does not allow.
  EXPECT_EQ(decoder.sanitize_filename("\xED\xA0\x80", false).error().message, "argument name: not valid UTF-8")
      << "an encoded surrogate";
}

}  // namespace
}  // namespace mobile
