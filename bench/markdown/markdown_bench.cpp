// parse_markdown_document and render_editor_spans against bare cmark-gfm over the same notes
// (a 1.5 KiB and a 64 KiB note of headings, lists, a quote, a code block, links and emphasis):
// the baseline creates a parser, attaches strikethrough, feeds the note, finishes, walks the tree
// once with an iterator and frees it all. Then both functions on the three 256 KiB notes whose
// inline HTML openers never close.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/input_file.h"
#include "common/markdown/parser.h"
#include "common/markdown/renderer.h"

namespace {

std::string read(const char* path) { return benchsupport::read_input<std::string>(path); }

// The static local reads the file on the first call and hands out the same string afterwards, so
// file access stays out of the timings once main has called this.
const std::string& small_note() {
  static const std::string text = read(KELTO_MARKDOWN_NOTES "/note_1k5.md");
  return text;
}
const std::string& large_note() {
  static const std::string text = read(KELTO_MARKDOWN_NOTES "/note_64k.md");
  return text;
}

// Returns exactly size bytes: whole copies of unit, then 'a' as filler. For "a <? " (5 bytes) and
// 262144, 52428 copies give 262140 bytes and four 'a' follow. The unit must not be empty, because
// the loop ends only when out grows.
std::string repeated_to(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() + unit.size() <= size) out += unit;
  out.append(size - out.size(), 'a');
  return out;
}

struct Hostile {
  const char* name;
  std::string text;
};
const std::vector<Hostile>& hostile_notes() {
  static const std::vector<Hostile> notes = {
      {"\"a <? \" repeated", repeated_to("a <? ", 262144)},
      {"\"a <!X \" repeated", repeated_to("a <!X ", 262144)},
      {"\"a <![CDATA[\" repeated", repeated_to("a <![CDATA[", 262144)},
  };
  return notes;
}

// Registration has to come before the lookup, which finds only registered extensions. The static
// runs both once, and the registry keeps ownership, so callers don't free the pointer.
cmark_syntax_extension* strikethrough() {
  static cmark_syntax_extension* const ext = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("strikethrough");
  }();
  return ext;
}

void bare_cmark(const std::string& text) {
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  cmark_parser_attach_syntax_extension(parser, strikethrough());
  cmark_parser_feed(parser, text.data(), text.size());
  // The finished tree belongs to the caller, separately from the parser, hence the two frees
  // below.
  cmark_node* doc = cmark_parser_finish(parser);
  cmark_iter* iter = cmark_iter_new(doc);
  std::size_t events = 0;
  while (cmark_iter_next(iter) != CMARK_EVENT_DONE) {
    benchmark::DoNotOptimize(cmark_iter_get_node(iter));
    ++events;
  }
  benchmark::DoNotOptimize(events);
  // The iterator points into the tree, so it is released first.
  cmark_iter_free(iter);
  cmark_node_free(doc);
  cmark_parser_free(parser);
}

// The document is destroyed on return, inside the timed call, which matches the frees that
// bare_cmark includes.
void parse(const std::string& text) {
  auto doc = markdown::parse_markdown_document(text);
  // A failed parse ends the program, so an early error return can't pass for a fast parse.
  if (!doc) std::abort();
  benchmark::DoNotOptimize(doc);
}

void spans(const std::string& text) {
  auto out = markdown::render_editor_spans(text);
  benchmark::DoNotOptimize(out);
}

template <class F>
void run(benchmark::State& state, const std::string& text, F f) {
  for (auto _ : state) f(text);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_BareCmark_1k5(benchmark::State& s) { run(s, small_note(), bare_cmark); }
void BM_Parse_1k5(benchmark::State& s) { run(s, small_note(), parse); }
void BM_Spans_1k5(benchmark::State& s) { run(s, small_note(), spans); }
void BM_BareCmark_64k(benchmark::State& s) { run(s, large_note(), bare_cmark); }
void BM_Parse_64k(benchmark::State& s) { run(s, large_note(), parse); }
void BM_Spans_64k(benchmark::State& s) { run(s, large_note(), spans); }
BENCHMARK(BM_BareCmark_1k5);
BENCHMARK(BM_Parse_1k5);
BENCHMARK(BM_Spans_1k5);
BENCHMARK(BM_BareCmark_64k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_64k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spans_64k)->Unit(benchmark::kMicrosecond);

// The baseline and one of ours in alternating passes, so that both see the same load: median
// of each, and the median of the per-pass speed ratios (ours / baseline).
template <class F>
void compare(const char* what, const std::string& text, F&& ours, int calls) {
  // The order here fixes the indices below: times[0] is the baseline, times[1] is ours. The 21
  // passes are also named in the heading that main prints.
  const auto times = benchsupport::alternate({benchsupport::repeated([&] { bare_cmark(text); }, calls),
                                              benchsupport::repeated([&] { ours(text); }, calls)},
                                             21, 3);
  // Megabytes handled in one pass, not one call: 65536 bytes times 10 calls is 0.655 MB, so a pass
  // of 0.01 s prints as 65.5 MB/s.
  const double mb = static_cast<double>(text.size()) / 1e6 * calls;
  std::printf("  %-40s bare cmark %6.1f MB/s, ours %6.1f MB/s\n", what, mb / benchsupport::median(times[0]),
              mb / benchsupport::median(times[1]));
  // Baseline time over our time equals our speed over the baseline's: 0.020 s against 0.025 s
  // gives 0.8.
  benchsupport::report_speed(what, benchsupport::median(benchsupport::ratios(times[0], times[1])), 0.8);
}

template <class F>
void time_hostile(const char* what, F&& f) {
  for (const Hostile& h : hostile_notes()) {
    constexpr int kCalls = 3;
    const auto times = benchsupport::alternate({benchsupport::repeated([&] { f(h.text); }, kCalls)}, 7, 0);
    // Seconds per pass become milliseconds per call: a pass of 0.06 s over 3 calls is 20 ms.
    benchsupport::report_time(std::string(what) + ", " + h.name, benchsupport::median(times[0]) * 1e3 / kCalls, 50,
                              "ms");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Passing this check also means both notes are loaded before any timing starts.
  if (small_note().empty() || large_note().empty()) {
    std::fprintf(stderr, "notes not found in %s\n", KELTO_MARKDOWN_NOTES);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nspeed against bare cmark-gfm, medians of 21 alternating passes\n");
  // 400 calls on 1.5 KiB and 10 on 64 KiB push a similar amount through each pass, about 600 and
  // 640 KiB.
  compare("parse_markdown_document, 1.5 KiB note", small_note(), parse, 400);
  compare("render_editor_spans, 1.5 KiB note", small_note(), spans, 400);
  compare("parse_markdown_document, 64 KiB note", large_note(), parse, 10);
  compare("render_editor_spans, 64 KiB note", large_note(), spans, 10);
  std::printf("\n256 KiB notes of unclosed inline HTML openers, median of 7 passes\n");
  // Unlike parse, this lambda doesn't abort when no document comes back, so the time counts
  // whatever the outcome.
  time_hostile("parse_markdown_document", [](const std::string& t) { benchmark::DoNotOptimize(markdown::parse_markdown_document(t)); });
  time_hostile("render_editor_spans", spans);
  return 0;
}
