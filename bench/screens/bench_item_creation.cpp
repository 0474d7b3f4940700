// The new-login form's password field and the password generator's text.
//
// A keystroke in the password field (the binding's write, the change handler, the strength of the
// 128-character text and the form's re-evaluation and layout) against its necessary parts timed
// alone in the same rounds: score_password of the same text plus one evaluation and layout of the
// form holding it (ScreenDriver::reevaluate): at most 1.5x their sum. A keystroke that changes the
// strength class re-evaluates the form a second time (the class is drawn), so its parts count two
// evaluations.
//
// The coloured runs of a 64-character password against a bare ICU grapheme walk of the same text
// with a new iterator: at most 1.5x.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "AutoFillEngine/Screens/create_login_view.h"
#include "AutoFillEngine/Screens/password_generator.h"
#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/date_texts.h"
#include "bench/support/report.h"
#include "mobile/password/password_scorer.h"
#include "platform/ui/testing/screen_driver.h"

namespace {

using namespace AutoFillEngine;

constexpr int kCalls = 200;
constexpr int kRounds = 21;

// 128 characters of every class the generator uses.
std::string longPassword() {
  const std::string piece = "Xq7#mZ2k-WpRvJd9!";
  std::string text;
  while (text.size() < 128) text += piece;
  text.resize(128);
  return text;
}

// The form open on a password, the password field focused with the caret at its end.
struct Form {
  std::shared_ptr<CreateLoginViewModel> model = std::make_shared<CreateLoginViewModel>("https://shop.example.com");
  ui::testing::ScreenDriver screen{ui::Node(CreateLoginView(model)), {.size = {560, 900}}};

  explicit Form(const std::string& password) {
    screen.focus("Enter password");
    model->password = password;
    screen.run();
    screen.key("End");
  }
};

// Keystrokes alternate between typing `last` and deleting it, so the text keeps its length.
struct Keystrokes {
  Form& form;
  std::string last;
  bool typed = false;
  void operator()() {
    form.screen.key(typed ? std::string("Backspace") : last);
    typed = !typed;
  }
};

// A text one character short of another strength class, and that character.
std::pair<std::string, std::string> classBoundary() {
  mobile::PasswordScorer scorer;
  std::string text = "ab";
  for (const char c : std::string("cdefghijklmnop7#QRSTUVWXYZ")) {
    const auto before = scorer.check_score(text);
    const auto after = scorer.check_score(text + c);
    if (before && after && *before != *after) return {text, std::string(1, c)};
    text += c;
  }
  return {text, "x"};
}

void keystrokeGoal(const char* what, const std::string& start, const std::string& key, int evaluations) {
  Form form(start);
  Form bareForm(start + key);  // the parts measured on the form holding the longer text
  Keystrokes keystrokes{form, key};
  mobile::PasswordScorer scorer;
  const std::string scored = start + key;
  const auto times = benchsupport::alternate(
      {[&] {
         for (int i = 0; i < kCalls; ++i) keystrokes();
       },
       [&] {
         for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(scorer.score_password(scored));
       },
       [&] {
         for (int i = 0; i < kCalls * evaluations; ++i) bareForm.screen.reevaluate();
       }},
      kRounds);
  std::vector<double> parts;
  for (std::size_t r = 0; r < times[0].size(); ++r) parts.push_back(times[1][r] + times[2][r]);
  const auto us = [](const std::vector<double>& t) { return benchsupport::median(t) / kCalls * 1e6; };
  std::printf("\n%s (medians of %d rounds of %d calls)\n", what, kRounds, kCalls);
  std::printf("  keystroke                                %10.3f us\n", us(times[0]));
  std::printf("  score_password of %3zu characters          %10.3f us\n", scored.size(), us(times[1]));
  std::printf("  %d x reevaluate() of the form              %10.3f us\n", evaluations, us(times[2]));
  benchsupport::report_ratio(what, benchsupport::median(benchsupport::ratios(times[0], parts)), 1.5);
}

// The walk passwordRuns stands against: a new character iterator over the UTF-8 text.
std::size_t bareGraphemeWalk(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(ut, status);
  std::size_t count = 0;
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) ++count;
  utext_close(ut);
  return count;
}

void runsGoal() {
  const std::string password = longPassword().substr(0, 64);
  const auto times = benchsupport::alternate(
      {[&] {
         for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(passwordRuns(password));
       },
       [&] {
         for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(bareGraphemeWalk(password));
       }},
      kRounds);
  const auto us = [](const std::vector<double>& t) { return benchsupport::median(t) / kCalls * 1e6; };
  const char* what = "coloured runs of a 64-character password";
  std::printf("\n%s (medians of %d rounds of %d calls)\n", what, kRounds, kCalls);
  std::printf("  passwordRuns                             %10.3f us\n", us(times[0]));
  std::printf("  ICU grapheme walk, new iterator          %10.3f us\n", us(times[1]));
  benchsupport::report_ratio(what, benchsupport::median(benchsupport::ratios(times[0], times[1])), 1.5);
}

void BM_PasswordKeystroke(benchmark::State& state) {
  Form form(longPassword());
  Keystrokes keystrokes{form, "a"};
  for (auto _ : state) keystrokes();
}
void BM_ScorePassword(benchmark::State& state) {
  mobile::PasswordScorer scorer;
  const auto text = longPassword();
  for (auto _ : state) benchmark::DoNotOptimize(scorer.score_password(text));
}
void BM_FormReevaluate(benchmark::State& state) {
  Form form(longPassword());
  for (auto _ : state) form.screen.reevaluate();
}
void BM_PasswordRuns(benchmark::State& state) {
  const auto text = longPassword().substr(0, 64);
  for (auto _ : state) benchmark::DoNotOptimize(passwordRuns(text));
}
void BM_BareGraphemeWalk(benchmark::State& state) {
  const auto text = longPassword().substr(0, 64);
  for (auto _ : state) benchmark::DoNotOptimize(bareGraphemeWalk(text));
}
BENCHMARK(BM_PasswordKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScorePassword)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormReevaluate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasswordRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGraphemeWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setDateFormattingLocale("en_US", "UTC");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto longText = longPassword();
  keystrokeGoal("a keystroke in the password field (128 characters)", longText.substr(0, 127), longText.substr(127),
                1);
  const auto [start, key] = classBoundary();
  keystrokeGoal("a keystroke that changes the strength class", start, key, 2);
  runsGoal();
  return 0;
}
