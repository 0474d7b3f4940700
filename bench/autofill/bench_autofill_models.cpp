// Login rows for the list: makeLoginUiModel over 5,000 logins (1 to 3 URLs each, every tenth with
// a passkey) against a bare loop of the same ICU work (the relative unit by the same calendar
// difference from now, the relative and the absolute text, their UTF-8 forms; formatters and
// calendar built once), and the list's whole load (decode, MatchUrls, rows) against the sum of
// its bare parts (Core::decodeBridgedLogins, mobile::UrlMatcher::match_urls on prebuilt
// candidates, the ICU loop). Goals: at most 1.2x each. The alternating report comes last.
#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "AutoFillEngine/core_use_cases.h"
#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/models.h"
#include "AutoFillEngine/wall_clock.h"
#include "bench/support/alternating_rounds.h"

namespace {

using AutoFillEngine::Date;

constexpr int kLogins = 5000;
constexpr std::int64_t kNow = 1700000000;
const char* const kPage = "https://site17.example.com/login";

// Builds the input as one JSON text. The fixed seed gives the same logins on each run, and the
// times lie at or before kNow by less than the given span.
std::string loginsJson() {
  std::mt19937_64 random(42);
  auto before = [&](std::int64_t span) { return kNow - static_cast<std::int64_t>(random() % span); };
  nlohmann::json logins = nlohmann::json::array();
  for (int i = 0; i < kLogins; ++i) {
    nlohmann::json urls = nlohmann::json::array();
    // Login i gets i % 3 + 1 URLs on neighbouring sites: login 17 has site17, site18 and site19,
    // login 16 has site16 and site17. So kPage matches some logins by their first URL and others
    // by a later one.
    for (int u = 0; u <= i % 3; ++u) {
      urls.push_back({{"url", "https://site" + std::to_string((i + u) % 400) + ".example.com/login"}, {"mode", u % 2 ? 3 : 0}});
    }
    nlohmann::json passkeys = nlohmann::json::array();
    if (i % 10 == 0) {
      passkeys.push_back({{"keyId", "k" + std::to_string(i)}, {"rpId", "site.example.com"}, {"userName", "ada"},
                          {"userHandle", "YWRh"}, {"credentialId", "Y3JlZA=="}, {"domain", "site.example.com"},
                          {"createTime", before(3 * 365 * 86400)}, {"deviceName", "Workstation"}, {"appVersion", "1.0"}});
    }
    // Every fourth login has a lastUseTime of 0, which the bare loop takes as no date. One pass
    // over the list thus formats 5,000 creation, 5,000 modification, 3,750 last-use and 500
    // passkey dates.
    logins.push_back({{"shareId", "share-" + std::to_string(i % 7)}, {"itemId", "item-" + std::to_string(i)},
                      {"title", "Login " + std::to_string(i)}, {"emailOrUsername", "user" + std::to_string(i) + "@example.com"},
                      {"hasTotp", i % 3 == 0}, {"shared", i % 5 == 0}, {"autofillUrls", urls}, {"passkeys", passkeys},
                      {"createTime", before(5 * 365 * 86400)}, {"modifyTime", before(365 * 86400)},
                      {"lastUseTime", i % 4 == 0 ? 0 : before(30 * 86400)}});
  }
  return logins.dump();
}

const std::string& json() {
  static const std::string text = loginsJson();
  return text;
}

// Decoded once and kept, so the row benchmarks and the prebuilt candidates work on the same logins
// without paying for the decoding in each round.
const std::vector<Core::BridgedLogin>& logins() {
  static const auto decoded = *Core::decodeBridgedLogins(json());
  return decoded;
}

// The same ICU work as the rows' date texts, by hand.
class BareDates {
 public:
  BareDates() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US");
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("UTC"));
    relative_ = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    absolute_ = std::make_unique<icu::SimpleDateFormat>(generator->getBestPattern(u"ddMMMyHHmm", status), locale, status);
    // setTimeZone copies the zone, so it has to come before release() below, which hands the zone
    // itself over to the calendar.
    absolute_->setTimeZone(*zone);
    calendar_.reset(icu::Calendar::createInstance(zone.release(), locale, status));
    calendar_->setLenient(false);
  }
  // Both texts of one date as seen from kNow, into `out` (kept, so nothing is optimised away).
  void texts(std::int64_t seconds, std::string& relativeOut, std::string& absoluteOut) {
    static constexpr UCalendarDateFields kFields[] = {UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND};
    static constexpr URelativeDateTimeUnit kUnits[] = {UDAT_REL_UNIT_YEAR, UDAT_REL_UNIT_MONTH, UDAT_REL_UNIT_DAY,
                                                       UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_SECOND};
    UErrorCode status = U_ZERO_ERROR;
    const UDate target = static_cast<double>(seconds) * 1000.0;
    // fieldDifference moves the calendar towards the target as it counts, so each date has to
    // start from kNow again.
    calendar_->setTime(static_cast<double>(kNow) * 1000.0, status);
    std::size_t unit = 5;
    int32_t value = 0;
    // Goes from the largest unit to the smallest and stops at the first whole difference. For a
    // time 90,000 seconds (25 hours) before kNow, year and month give 0 and day gives -1, which
    // formatNumeric writes as "1 day ago". If all six give 0, the defaults stand: 0 seconds.
    for (std::size_t i = 0; i < 6; ++i) {
      int32_t d = calendar_->fieldDifference(target, kFields[i], status);
      if (d != 0) {
        unit = i;
        value = d;
        break;
      }
    }
    icu::UnicodeString relative, absolute;
    relative_->formatNumeric(value, kUnits[unit], relative, status);
    absolute_->format(target, absolute);
    // toUTF8String appends, so the strings are emptied first; clearing them instead of making new
    // ones lets their storage be reused from date to date.
    relativeOut.clear();
    absoluteOut.clear();
    relative.toUTF8String(relativeOut);
    absolute.toUTF8String(absoluteOut);
  }
  // Formats the dates a login carries, its passkeys' included. If makeLoginUiModel formats more or
  // fewer dates, this loop has to follow, or the ratio compares unequal work.
  void all(const std::vector<Core::BridgedLogin>& list) {
    for (const auto& login : list) {
      texts(login.createTime, relative_text_, absolute_text_);
      texts(login.modifyTime, relative_text_, absolute_text_);
      if (login.lastUseTime >= 1) texts(login.lastUseTime, relative_text_, absolute_text_);
      for (const auto& passkey : login.passkeys) texts(passkey.createTime, relative_text_, absolute_text_);
    }
    benchmark::DoNotOptimize(relative_text_.data());
  }

 private:
  std::unique_ptr<icu::RelativeDateTimeFormatter> relative_;
  std::unique_ptr<icu::SimpleDateFormat> absolute_;
  std::unique_ptr<icu::Calendar> calendar_;
  std::string relative_text_, absolute_text_;
};

// Built on first use and then kept, so the cost of creating the formatters and the calendar is not
// paid again in later rounds.
BareDates& bareDates() {
  static BareDates dates;
  return dates;
}

// Each row gets a score of 0, which keeps URL matching out of this measurement; load covers it.
void models() {
  std::vector<AutoFillEngine::LoginUiModel> rows;
  rows.reserve(logins().size());
  for (const auto& login : logins()) rows.push_back(AutoFillEngine::makeLoginUiModel(login, 0));
  benchmark::DoNotOptimize(rows.data());
}

void bareModels() { bareDates().all(logins()); }

const AutoFillEngine::MatchUrls& matchUrls() {
  static const AutoFillEngine::MatchUrls useCase(std::make_shared<const mobile::UrlMatcher>());
  return useCase;
}

// Decodes the text afresh each time, scores the logins against kPage and looks each score up by
// login id. A login without an entry in scores still gets a row, with score 0, so the row count
// equals the login count.
void load() {
  auto decoded = Core::decodeBridgedLogins(json());
  auto scores = matchUrls().execute(*foundation::URL::fromString(kPage), *decoded);
  std::vector<AutoFillEngine::LoginUiModel> rows;
  rows.reserve(decoded->size());
  for (const auto& login : *decoded) {
    auto it = scores.find(login.id());
    rows.push_back(AutoFillEngine::makeLoginUiModel(login, it == scores.end() ? 0 : it->second));
  }
  benchmark::DoNotOptimize(rows.data());
}

// Converted once from the cached logins, so bareLoad times match_urls without the conversion. They
// fit the list bareLoad decodes because both come from the same json() text.
const std::vector<url_matching::UrlMatchingCandidate>& candidates() {
  static const auto list = [] {
    std::vector<url_matching::UrlMatchingCandidate> out;
    for (const auto& login : logins()) out.push_back(AutoFillEngine::matchingCandidate(login));
    return out;
  }();
  return list;
}

void bareLoad() {
  auto decoded = Core::decodeBridgedLogins(json());
  benchmark::DoNotOptimize(decoded->data());
  static const mobile::UrlMatcher matcher;
  auto results = matcher.match_urls(kPage, candidates(), std::nullopt);
  benchmark::DoNotOptimize(results->data());
  bareDates().all(*decoded);
}

// These four wrappers time the functions that main later hands to the alternating reports.
// Command-line flags such as a filter act on these runs only, not on the reports.
void BM_MakeLoginUiModels(benchmark::State& state) {
  for (auto _ : state) models();
}
void BM_BareIcuLoop(benchmark::State& state) {
  for (auto _ : state) bareModels();
}
void BM_DecodeMatchAndModels(benchmark::State& state) {
  for (auto _ : state) load();
}
void BM_BareDecodeMatchAndIcuLoop(benchmark::State& state) {
  for (auto _ : state) bareLoad();
}
BENCHMARK(BM_MakeLoginUiModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareIcuLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMatchAndModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecodeMatchAndIcuLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Locale and zone must equal those in BareDates, and the fixed now must equal kNow, or the two
  // sides would format different texts and pick different units. The scoped object has to live
  // until the last report has run.
  AutoFillEngine::setDateFormattingLocale("en_US", "UTC");
  AutoFillEngine::ScopedFixedNow now{Date(std::chrono::seconds(kNow))};
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchsupport::report({"makeLoginUiModel over 5,000 logins", "makeLoginUiModel", models,
                        "bare ICU loop (unit, both texts, UTF-8)", bareModels, 1, 1.2});
  benchsupport::report({"the list's load: decode, MatchUrls and rows", "decode + MatchUrls + makeLoginUiModel", load,
                        "decodeBridgedLogins + match_urls + bare ICU loop", bareLoad, 1, 1.2});
  return 0;
}
