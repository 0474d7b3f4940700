/*
 * Checks the mapping from both sides: chosen spellings with the group each must get, then every
 * table row fed back through the lookup in upper case.
 */
#include "common/file/file_group.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace file {
namespace {

TEST(FileGroup, FromMimetype) {
  struct Case {
    std::string mimetype;
    FileGroup want;
  };
  const Case cases[] = {
      {"IMAGE/JPEG", FileGroup::photo},
      {"image/png", FileGroup::image},
      {"image/svg+xml", FileGroup::vectorImage},
      {"application/rtf", FileGroup::document},
      {"application/pgp-keys", FileGroup::key},
      {"application/pgp-\u212Aeys", FileGroup::key},  // KELVIN SIGN lower-cases to "k"
      {"Application/VND.MS-Excel", FileGroup::excel},
      {"text/calendar", FileGroup::calendar},
      {"image/jpeg; q=1", FileGroup::image},  // parameters are kept, so no key matches
      {" image/png", FileGroup::unknown},     // nothing is trimmed
      {"text/html", FileGroup::text},
      {"video/x-unknown", FileGroup::video},
      {"AUDIO/x-unknown", FileGroup::audio},
      {"application/json", FileGroup::unknown},
      {"application/x-empty", FileGroup::unknown},
      {"image", FileGroup::image},
      {"imagex/png", FileGroup::unknown},
      {"", FileGroup::unknown},
      {"\u00c9/x", FileGroup::unknown},
  };
  for (const auto& c : cases) {
    // Compares names rather than enum values, so a failure prints words; the names are all
    // distinct, so nothing is lost.
    EXPECT_EQ(group_name(group_from_mimetype(c.mimetype)), group_name(c.want)) << c.mimetype;
  }
}

TEST(FileGroup, TableHasItsSixtyThreeLowerCaseKeys) {
  std::set<std::string_view> keys;
  for (const auto& [key, group] : mime_group_table()) {
    // The set drops repeats, so the final count of 63 also shows that no key occurs twice.
    keys.insert(key);
    EXPECT_NE(group, FileGroup::unknown) << key;
    std::string upper(key);
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(group_from_mimetype(upper), group) << upper;
  }
  EXPECT_EQ(keys.size(), 63u);
}

}  // namespace
}  // namespace file
