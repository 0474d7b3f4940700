// The login list with 5,000 logins. sort(using:) by title against std::stable_sort of the same
// vector of rows by the same comparison (the generated titles are ASCII, so in NFC already, and
// compare by their bytes): at most 1.2x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio/io_context.hpp>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/login_list_view_model.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/Screens/text_forms.h"
#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/test_support.h"
#include "bench/support/alternating_rounds.h"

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
  benchsupport::report({"sort(using:) by title over 5,000 logins", "LoginListViewModel::sort(using:)", sortModel,
                        "std::stable_sort by the same comparison", bareSort, 20, 1.2});
  return 0;
}
