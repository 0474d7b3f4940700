// The login list with 5,000 logins.
// - A keystroke in the search field of the 770 x 500-point screen (the field's write, onChange,
//   filterLogins, the evaluations and the layout of the rows in view), against the bare filter in
//   the same run: ICU full lower-casing of each title, and of the user name where the title does
//   not hold the term, and a substring search, as a plain loop over the same logins and terms.
//   Each pass types "2" after "user1" and deletes it again, so every login's title and user name
//   are lower-cased (no title holds the term). Goal: at most 2x, and under 16 ms.
// - sort(using:) by title against std::stable_sort of the same vector of rows by the same
//   comparison (the generated titles are ASCII, so in NFC already, and compare by their bytes):
//   at most 1.2x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>
#include <asio/io_context.hpp>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/login_list_view.h"
#include "AutoFillEngine/Screens/login_list_view_model.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/Screens/text_forms.h"
#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/test_support.h"
#include "bench/support/alternating_rounds.h"
#include "platform/ui/testing/screen_driver.h"

#include <unicode/ucasemap.h>

namespace {

using namespace AutoFillEngine;
constexpr std::size_t kLogins = 5000;

const std::vector<Core::BridgedLogin>& bridged() {
  static const auto logins = samples::generatedLogins(kLogins);
  return logins;
}

// A loaded model over the generated logins, none matched.
std::shared_ptr<LoginListViewModel> loadedModel() {
  static AutoFillEngine::testing::FakeScreenServices services;
  services.bridge->loginItems.answer(bridged());
  auto model = std::make_shared<LoginListViewModel>(foundation::UserDefaults::inMemory());
  AutoFillEngine::testing::runToEnd(model->load()).get();
  model->filterLogins("");
  return model;
}

LoginListViewModel& model() {
  static auto m = loadedModel();
  return *m;
}

// The model's own vector of rows, sorted in place.
LoginList::Rows& bareRows() {
  static auto rows = *model().collection.get().notMatched.shared();
  return rows;
}

// Each pass sorts the other way, so that every pass moves every row.
bool forward = true;
void sortModel() {
  model().sort(loginComparator(LoginSortKey::title, forward ? ui::SortOrder::forward : ui::SortOrder::reverse));
  forward = !forward;
}

bool bareForward = true;
void bareSort() {
  auto& rows = bareRows();
  if (bareForward) {
    std::stable_sort(rows.begin(), rows.end(), [](const LoginRow& a, const LoginRow& b) { return a->title < b->title; });
  } else {
    std::stable_sort(rows.begin(), rows.end(), [](const LoginRow& a, const LoginRow& b) { return b->title < a->title; });
  }
  bareForward = !bareForward;
  benchmark::DoNotOptimize(rows.data());
}

// The screen, with "user1" typed into its search field.
ui::testing::ScreenDriver& screen() {
  static auto* driver = [] {
    static AutoFillEngine::testing::FakeScreenServices services;
    services.bridge->loginItems.answer(bridged());
    services.bridge->hostState.answer({true, true, false});
    services.registerRequest({});
    auto* d = new ui::testing::ScreenDriver(LoginListView([](LoginListResult) {}), {.size = {770, 500}});
    d->type("#search", "user1");
    return d;
  }();
  return *driver;
}

void keystrokes() {
  screen().type("#search", "2");
  screen().perform("key Backspace");
}

// The bare filter: ICU's full lower-casing (root locale) and a substring search.
class BareFilter {
 public:
  BareFilter() {
    UErrorCode status = U_ZERO_ERROR;
    map_ = ucasemap_open("", 0, &status);
    for (const auto& login : bridged()) {
      titles_.push_back(login.title);
      users_.push_back(login.emailOrUsername);
    }
  }
  std::size_t filter(std::string_view term) {
    const std::string lowerTerm = lower(term);
    std::size_t passed = 0;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
      if (lower(titles_[i]).find(lowerTerm) != std::string::npos || lower(users_[i]).find(lowerTerm) != std::string::npos) {
        ++passed;
      }
    }
    return passed;
  }

 private:
  std::string lower(std::string_view text) {
    buffer_.resize(text.size() * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map_, buffer_.data(), static_cast<int32_t>(buffer_.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    return std::string(buffer_.data(), static_cast<std::size_t>(n));
  }
  UCaseMap* map_ = nullptr;
  std::vector<std::string> titles_, users_;
  std::vector<char> buffer_;
};

void bareKeystrokes() {
  static BareFilter bare;
  benchmark::DoNotOptimize(bare.filter("user12"));
  benchmark::DoNotOptimize(bare.filter("user1"));
}

void BM_KeystrokeInTheSearchField(benchmark::State& state) {
  for (auto _ : state) keystrokes();
}
void BM_BareFilter(benchmark::State& state) {
  for (auto _ : state) bareKeystrokes();
}
BENCHMARK(BM_KeystrokeInTheSearchField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFilter)->Unit(benchmark::kMicrosecond);

void BM_SortByTitle(benchmark::State& state) {
  for (auto _ : state) sortModel();
}
void BM_BareStableSort(benchmark::State& state) {
  for (auto _ : state) bareSort();
}
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setDateFormattingLocale("en_US", "UTC");
  ScopedFixedNow now(samples::kSampleNow);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both sides do two keystrokes a call.
  benchsupport::report({"a keystroke in the search field over 5,000 logins (two a call)",
                        "type and delete \"2\" after \"user1\" in LoginListView", keystrokes,
                        "the bare filter for \"user12\" and \"user1\"", bareKeystrokes, 10, 2.0});
  // The keystroke's own time: a tenth of five calls, the median of the rounds.
  const auto rounds = benchsupport::alternate({benchsupport::repeated(keystrokes, 5)}, 21);
  benchsupport::report_time("a keystroke in the search field over 5,000 logins",
                            benchsupport::median(rounds[0]) / 10 * 1e3, 16, "ms");
  benchsupport::report({"sort(using:) by title over 5,000 logins", "LoginListViewModel::sort(using:)", sortModel,
                        "std::stable_sort by the same comparison", bareSort, 20, 1.2});
  return 0;
}
