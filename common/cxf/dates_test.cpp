/*
 * Checks the date conversions mainly at their edges: days before 1970, the first and last accepted
 * instants, leap days and near-miss spellings. Expected days are compared as text through
 * `date_text`, so most of these tests rely on that function as well.
 */
#include "common/cxf/dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxf::dates {
namespace {

TEST(Dates, UtcDayOfATimestampWithinTheExportedRange) {
  struct Case {
    std::int64_t seconds;
    const char* day;  // nullptr: outside the range
  };
  // The limits don't fall on midnight: the first is 01:59:59 on its day and the last 22:00:00 on
  // its own, so one second beyond either stays on the same day but must be refused.
  const Case kCases[] = {
      {0, "1970-01-01"},
      {86399, "1970-01-01"},
      {86400, "1970-01-02"},
      {-1, "1969-12-31"},
      {-86400, "1969-12-31"},
      {-86401, "1969-12-30"},
      {kFirstExportedSecond, "-9999-01-02"},
      {kLastExportedSecond, "9999-12-30"},
      {kFirstExportedSecond - 1, nullptr},
      {kLastExportedSecond + 1, nullptr},
      {INT64_MIN, nullptr},
      {INT64_MAX, nullptr},
  };
  for (const Case& c : kCases) {
    const auto day = utc_day(c.seconds);
    if (c.day == nullptr) {
      EXPECT_FALSE(day) << c.seconds;
    } else {
      ASSERT_TRUE(day) << c.seconds;
      EXPECT_EQ(date_text(*day), c.day) << c.seconds;
    }
  }
}

TEST(Dates, ReadsExactlyYearMonthDay) {
  const char* const kGood[] = {"2025-07-01", "2024-02-29", "0000-01-01", "9999-12-31", "1969-12-31"};
  for (const char* text : kGood) {
    const auto day = read_date(text);
    ASSERT_TRUE(day) << text;
    EXPECT_EQ(date_text(*day), text);
  }
  // The full-width digits look like ten characters but take more bytes, so the length check
  // already refuses them.
  const char* const kBad[] = {
      "2025-02-29",  "2025-13-01", "2025-00-10", "2025-01-32",           "2025-1-01",   "25-01-01",    "+2025-01-01",
      "-2025-01-01", "2025/01/01", "20250101",   "2025-01-01T00:00:00Z", " 2025-01-01", "2025-01-01 ", "2025-W01-1",
      "2025-001",    "",           "12/31/1990", "１９９０-01-01"};
  for (const char* text : kBad) EXPECT_FALSE(read_date(text)) << text;
}

TEST(Dates, MidnightsWithinTheImportRange) {
  // Dereferences without a check, so it may be given only text that `read_date` accepts.
  const auto midnight_of = [](const char* text) { return midnight(*read_date(text)); };
  EXPECT_EQ(midnight_of("1970-01-02"), 86400);
  EXPECT_EQ(midnight_of("1969-12-31"), -86400);
  EXPECT_EQ(midnight_of("0000-01-01"), -62167219200);
  EXPECT_EQ(midnight_of("9999-12-30"), 253402128000);
  EXPECT_EQ(midnight_of("9999-12-31"), std::nullopt);
  // `read_date` takes no sign, so negative years are built directly. -377705030400 is midnight of
  // -9999-01-02, and two days more reach the first accepted day.
  EXPECT_EQ(midnight(date::year{-9999} / 1 / 4), -377705030400 + 86400 * 2);
  EXPECT_EQ(midnight(date::year{-9999} / 1 / 3), std::nullopt);
  EXPECT_EQ(midnight(date::year{2025} / 2 / 29), std::nullopt);
}

TEST(Dates, YearAndMonth) {
  EXPECT_EQ(year_month_text({987, 3}), "0987-03");
  EXPECT_EQ(year_month_text({2027, 12}), "2027-12");
  EXPECT_EQ(year_month_text({65535, 1}), "65535-01");
  EXPECT_EQ(read_year_month("2027-03"), (YearMonth{2027, 3}));
  EXPECT_EQ(read_year_month("0987-03"), (YearMonth{987, 3}));
  EXPECT_EQ(read_year_month("65535-01"), (YearMonth{65535, 1}));
  // "987-03" fails because its dash comes too early, "65536-01" because the year exceeds 16 bits.
  for (const char* bad : {"65536-01", "2027-3", "2027-13", "2027-00", "987-03", "2027-03-01", "+2027-03", "2027"}) {
    EXPECT_FALSE(read_year_month(bad)) << bad;
  }
}

}  // namespace
}  // namespace cxf::dates
