#pragma once

// The display text of a date in the login rows: the absolute date in the locale's arrangement
// of the skeleton "ddMMMyHHmm" ("Nov 14, 2023, 22:13" in en_US), a line feed and "(", the
// relative description from now ("7 months ago", "in 3 days"), then ")". The relative unit is
// the largest non-zero component of the calendar difference from now (years, months, days,
// hours, minutes, seconds), so a minute before New Year is "1 minute ago". A date that ICU
// cannot place or compare has no relative description, and so no display text.
//
// Locale and time zone are the environment's (ICU's defaults), taken when the formatters are
// built on first use; one set of formatters is shared, behind a lock.

#include <optional>
#include <string>

#include "AutoFillEngine/wall_clock.h"

namespace AutoFillEngine {

// The display text of `date` as seen from `reference`.
std::optional<std::string> dateDisplayText(Date date, Date reference);

// The relative description alone ("7 months ago"), or nothing.
std::optional<std::string> relativeDateText(Date date, Date reference);

// The absolute text alone ("Nov 14, 2023, 22:13"), or nothing.
std::optional<std::string> absoluteDateText(Date date);

// Rebuilds the shared formatters for `locale` (an ICU locale identifier, "en_US") and `timeZone`
// (an Olson identifier, "UTC"): for tests and the preview tool, which fix both.
void setDateFormattingLocale(const std::string& locale, const std::string& timeZone);

}  // namespace AutoFillEngine
