#pragma once

// Calendar dates of the credential exchange, through the date library: the UTC day of a
// timestamp, the strict "YYYY-MM-DD" form, the midnight of a day, and the "YYYY-MM" form of a
// year and month.

#include <date/date.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cxf/model.h"

namespace cxf::dates {

// The instants whose day the export writes: -377705023201 to 253402207200 seconds.
inline constexpr std::int64_t kFirstExportedSecond = -377705023201;
inline constexpr std::int64_t kLastExportedSecond = 253402207200;

// The UTC calendar day of `seconds` since 1970-01-01T00:00:00Z; nothing outside the range above.
std::optional<date::year_month_day> utc_day(std::int64_t seconds);

// Exactly "YYYY-MM-DD": four digits, "-", two, "-", two, naming a day of the calendar. No other
// ISO 8601 form, no sign, no white space.
std::optional<date::year_month_day> read_date(std::string_view text);

// The day as the date library writes it ("2025-07-01", "-9999-01-02", "0987-03-04").
std::string date_text(const date::year_month_day& day);

// The day's midnight in UTC, in seconds since the epoch (days times 86400); nothing for a day
// that is not a calendar day or lies outside -9999-01-04 to 9999-12-30.
std::optional<std::int64_t> midnight(const date::year_month_day& day);

// "YYYY-MM": the year of four or five digits (at most 65535), "-", the month of two (01 to 12).
std::optional<YearMonth> read_year_month(std::string_view text);

// The year zero-padded to at least four digits, "-", the month zero-padded to two (0987-03).
std::string year_month_text(const YearMonth& value);

}  // namespace cxf::dates
