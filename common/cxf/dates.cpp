/*
 * Converts between timestamps, calendar days and their text forms. Both readers check the length
 * and the dash positions first, then let `digits` turn fixed ranges into numbers, and only then
 * check the calendar or the month. Bad or out-of-range input gives an empty optional;
 * `year_month_text` writes whatever it is given.
 */
#include "common/cxf/dates.h"

#include <chrono>
#include <cstdio>

namespace cxf::dates {
namespace {

// Doesn't check bounds, so callers must have compared the length first. On failure `value` holds a
// partial number.
bool digits(std::string_view text, std::size_t from, std::size_t count, unsigned& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<date::year_month_day> utc_day(std::int64_t seconds) {
  if (seconds < kFirstExportedSecond || seconds > kLastExportedSecond) return std::nullopt;
  // `floor` rounds towards the past, so second -1 falls on 1969-12-31; a plain cast would round it
  // to 1970-01-01.
  return date::year_month_day{date::floor<date::days>(date::sys_seconds{std::chrono::seconds{seconds}})};
}

std::optional<date::year_month_day> read_date(std::string_view text) {
  unsigned y = 0, m = 0, d = 0;
  // The length test comes first because the tests after it index the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, y) || !digits(text, 5, 2, m) ||
      !digits(text, 8, 2, d)) {
    return std::nullopt;
  }
  const date::year_month_day day{date::year{static_cast<int>(y)}, date::month{m}, date::day{d}};
  if (!day.ok()) return std::nullopt;
  return day;
}

std::string date_text(const date::year_month_day& day) { return date::format("%F", day); }

std::optional<std::int64_t> midnight(const date::year_month_day& day) {
  static constexpr date::year_month_day kFirst{date::year{-9999}, date::January, date::day{4}};
  static constexpr date::year_month_day kLast{date::year{9999}, date::December, date::day{30}};
  if (!day.ok() || day < kFirst || day > kLast) return std::nullopt;
  // Widened before multiplying, because the seconds of distant years don't fit in 32 bits.
  return static_cast<std::int64_t>(date::sys_days{day}.time_since_epoch().count()) * 86400;
}

std::optional<YearMonth> read_year_month(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash != 4 && dash != 5) return std::nullopt;
  // Exactly two month digits must follow the dash: "65535-01" has its dash at 5 and length 8.
  if (text.size() != dash + 3) return std::nullopt;
  unsigned year = 0, month = 0;
  if (!digits(text, 0, dash, year) || !digits(text, dash + 1, 2, month)) return std::nullopt;
  if (year > 65535 || month < 1 || month > 12) return std::nullopt;
  return YearMonth{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month)};
}

std::string year_month_text(const YearMonth& value) {
  char out[16];
  const int n = std::snprintf(out, sizeof out, "%04u-%02u", static_cast<unsigned>(value.year),
                              static_cast<unsigned>(value.month));
  return std::string(out, static_cast<std::size_t>(n));
}

}  // namespace cxf::dates
