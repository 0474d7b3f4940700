/*
 * Turns a date into absolute, relative or combined text through one shared set of ICU formatters.
 * Each public function takes the lock and holds it until its text is finished, because computing a
 * relative text moves the shared calendar. The set is built from the default locale and time zone
 * on first use, unless setDateFormattingLocale has already installed one. A failure while building
 * the set or relating two dates comes back as an empty optional, not as an exception.
 */
#include "AutoFillEngine/date_texts.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <mutex>

namespace AutoFillEngine {
namespace {

// The calendar fields whose difference picks the relative unit, largest first.
constexpr UCalendarDateFields kFields[] = {UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND};
// Parallel to kFields: the index found in one is used in the other, so both must keep the same
// order and length.
constexpr URelativeDateTimeUnit kUnits[] = {UDAT_REL_UNIT_YEAR, UDAT_REL_UNIT_MONTH,  UDAT_REL_UNIT_DAY,
                                            UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_SECOND};

// ICU counts milliseconds since the epoch as a double, so a count of 2 seconds becomes 2000.0.
// Converting before multiplying avoids integer overflow.
UDate icuDate(Date date) { return static_cast<double>(date.time_since_epoch().count()) * 1000.0; }

class Formatters {
 public:
  // One status runs through all the steps, so the first failure sticks and the guards keep later
  // steps from using objects that were not created.
  Formatters(const icu::Locale& locale, std::unique_ptr<icu::TimeZone> zone) {
    UErrorCode status = U_ZERO_ERROR;
    relative_ = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern;
    if (U_SUCCESS(status)) pattern = generator->getBestPattern(icu::UnicodeString(u"ddMMMyHHmm"), status);
    if (U_SUCCESS(status)) absolute_ = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_SUCCESS(status)) {
      // The format copies the zone, whereas createInstance takes ownership of the one it gets,
      // hence the clone.
      absolute_->setTimeZone(*zone);
      calendar_.reset(icu::Calendar::createInstance(zone->clone(), locale, status));
    }
    // Strict: a date outside the calendar's range is an error rather than pinned to its end.
    if (U_SUCCESS(status)) calendar_->setLenient(false);
    ok_ = U_SUCCESS(status);
  }

  std::optional<std::string> relative(Date date, Date reference) {
    if (!ok_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const UDate target = icuDate(date);
    calendar_->setTime(target, status);  // refuses a date the calendar cannot place
    // Has to come after the target, since fieldDifference measures from the calendar's current
    // time.
    calendar_->setTime(icuDate(reference), status);
    if (U_FAILURE(status)) return std::nullopt;
    // If no field differs, this leaves 0 seconds as the result.
    std::size_t unit = std::size(kFields) - 1;
    int32_t value = 0;
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
      // Each call also advances the calendar by the difference it returns, so the next field sees
      // only the remainder. For a target 26 hours ahead, years and months give 0, days give 1 and
      // the loop stops there. An earlier target gives a negative value.
      int32_t difference = calendar_->fieldDifference(target, kFields[i], status);
      if (U_FAILURE(status)) return std::nullopt;
      if (difference != 0) {
        unit = i;
        value = difference;
        break;
      }
    }
    icu::UnicodeString text;
    // Keeps the number in the text, as in "1 day ago" where other ICU calls would say "yesterday".
    relative_->formatNumeric(value, kUnits[unit], text, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    return text.toUTF8String(out);
  }

  std::optional<std::string> absolute(Date date) {
    if (!ok_) return std::nullopt;
    icu::UnicodeString text;
    absolute_->format(icuDate(date), text);
    std::string out;
    return text.toUTF8String(out);
  }

 private:
  std::unique_ptr<icu::RelativeDateTimeFormatter> relative_;
  std::unique_ptr<icu::SimpleDateFormat> absolute_;
  std::unique_ptr<icu::Calendar> calendar_;
  bool ok_ = false;
};

// Allocated and never freed, so it outlives static destruction and late callers can still lock it.
std::mutex& formattingMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::unique_ptr<Formatters>& formattersSlot() {
  static auto* slot = new std::unique_ptr<Formatters>;
  return *slot;
}

// The shared formatters, built on first use; the caller holds formattingMutex().
Formatters& formatters() {
  auto& slot = formattersSlot();
  if (!slot) {
    slot = std::make_unique<Formatters>(icu::Locale::getDefault(),
                                        std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault()));
  }
  return *slot;
}

}  // namespace

std::optional<std::string> dateDisplayText(Date date, Date reference) {
  // The mutex is not recursive, so this function uses the formatters directly instead of calling
  // the two public functions below. One lock over both halves also keeps a locale change from
  // falling between them.
  std::lock_guard lock(formattingMutex());
  auto& f = formatters();
  auto relative = f.relative(date, reference);
  if (!relative) return std::nullopt;
  auto absolute = f.absolute(date);
  if (!absolute) return std::nullopt;
  return *absolute + "\n(" + *relative + ")";
}

std::optional<std::string> relativeDateText(Date date, Date reference) {
  std::lock_guard lock(formattingMutex());
  return formatters().relative(date, reference);
}

std::optional<std::string> absoluteDateText(Date date) {
  std::lock_guard lock(formattingMutex());
  return formatters().absolute(date);
}

void setDateFormattingLocale(const std::string& locale, const std::string& timeZone) {
  std::lock_guard lock(formattingMutex());
  // The new set is complete before the old one is destroyed, and the lock ensures nobody is still
  // using the old one.
  formattersSlot() = std::make_unique<Formatters>(
      icu::Locale::createFromName(locale.c_str()),
      std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone))));
}

}  // namespace AutoFillEngine
