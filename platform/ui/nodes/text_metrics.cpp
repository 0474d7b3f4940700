/*
 * Measures UTF-8 text in grid columns and breaks it into lines. Text is split into grapheme
 * clusters, each a byte range with a width; wrapText joins the runs, packs the clusters into byte
 * ranges, applies the line limit, then cuts each range back into views of the caller's runs.
 * measureText and wrappedLines build on wrapText, so sizes and drawn lines come from one
 * algorithm. Plain ASCII takes shorter paths that do without ICU. The ICU break iterators are
 * shared by all calls on a thread, so each use must set its own text first.
 */
#include "platform/ui/nodes/text_metrics.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int asciiColumns(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F ? 0 : 1;
}

// Break iterators are costly to make: one of each per thread, reused.
icu::BreakIterator* iterator(bool line) {
  thread_local std::unique_ptr<icu::BreakIterator> characters, lines;
  auto& slot = line ? lines : characters;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(line ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                    : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failed creation leaves the slot empty: the caller gets null and must have a fallback, and
    // the next call tries again.
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

int codePointColumns(UChar32 c) {
  // U8_NEXT gives a negative value for malformed UTF-8, which still takes one column.
  if (c < 0) return 1;
  auto type = u_charType(c);
  if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return 0;
  auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// The first code point stands for its whole cluster when measuring, so "e" followed by a combining
// accent takes one column. Needs begin < end, because U8_NEXT reads a byte before it checks the
// limit.
UChar32 firstCodePoint(std::string_view text, std::size_t begin, std::size_t end) {
  int32_t i = static_cast<int32_t>(begin);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(end), c);
  return c;
}

// Byte offsets in [begin, end) at which a line may break (ICU line-break rules; for ASCII, after
// a run of spaces).
std::vector<std::size_t> breakOpportunities(std::string_view text, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> out;
  if (isAscii(text.substr(begin, end - begin))) {
    for (std::size_t i = begin + 1; i < end; ++i) {
      // Breaks come after a hyphen too. In "a  b" the only offset is 3: offset 2 is itself a
      // space, so the whole run of spaces stays on the earlier line.
      if ((text[i - 1] == ' ' || text[i - 1] == '-') && text[i] != ' ') out.push_back(i);
    }
    return out;
  }
  auto* it = iterator(true);
  // With no opportunities to offer, wrapText still breaks, at cluster boundaries.
  if (!it) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data() + begin, static_cast<int64_t>(end - begin), &status);
  if (U_FAILURE(status)) return out;
  it->setText(ut, status);
  for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) {
    // ICU counts bytes from the start of the UText, hence the added begin. Its last boundary is
    // the end of the text, where there is nothing left to break, so it is dropped.
    if (static_cast<std::size_t>(pos) < end - begin) out.push_back(begin + static_cast<std::size_t>(pos));
  }
  utext_close(ut);
  return out;
}

// The columns of runs that are ASCII without line breaks; none otherwise.
std::optional<int> simpleColumns(std::span<const std::string_view> runs) {
  std::size_t columns = 0;
  for (auto run : runs) {
    // Printable ASCII only (anything else takes the general path): one column a byte.
    bool printable = true;
    // One unsigned comparison covers both ends: bytes below 0x20 wrap round to huge values, 0x7E
    // gives 0x5E and passes, 0x7F gives 0x5F and fails, as do bytes from 0x80 up.
    for (char c : run) printable &= static_cast<unsigned char>(c) - 0x20u < 0x5Fu;
    if (!printable) return std::nullopt;
    columns += run.size();
  }
  return static_cast<int>(columns);
}

}  // namespace

// Tries the cheapest way first: byte by byte for ASCII, then one property lookup per code point,
// then the break iterator. Clusters touch, each beginning where the one before ended, and wrapText
// relies on that to turn cluster indexes into byte ranges.
std::vector<Grapheme> graphemes(std::string_view text) {
  std::vector<Grapheme> out;
  if (isAscii(text)) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // "\r\n" is one cluster.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        out.push_back({i, i + 2, 0});
        ++i;
        continue;
      }
      out.push_back({i, i + 1, asciiColumns(text[i])});
    }
    return out;
  }
  // Code points that never join a neighbour (Grapheme_Cluster_Break Other: no mark, joiner,
  // regional indicator, Hangul jamo or control) are a cluster each: no break iterator needed.
  out.reserve(text.size());  // at most one cluster a byte
  {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // ICU's offsets are 32-bit; a longer text skips this loop and goes to the break iterator.
    bool alone = text.size() <= static_cast<std::size_t>(INT32_MAX);
    UChar32 last = -1;  // a repeated code point (bullets, rules) repeats its answer
    int lastColumns = 0;
    for (int32_t i = 0; alone && i < length;) {
      const int32_t begin = i;
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      // The test for c < 0 is needed because a malformed sequence could otherwise match the
      // initial value of last and be accepted without a lookup.
      if (c < 0 || c != last) {
        alone = c >= 0 && u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
        if (!alone) break;
        last = c;
        lastColumns = codePointColumns(c);
      }
      out.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(i), lastColumns});
    }
    if (alone) return out;
    // Clusters found before the failure may be wrong, so they are thrown away: in "e" plus a
    // combining accent, "e" was already stored as a cluster of its own.
    out.clear();
  }
  auto* it = iterator(false);
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = it ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
  if (!it || U_FAILURE(status)) {
    // Without an iterator each byte becomes a cluster one column wide, so the ranges still cover
    // the text.
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back({i, i + 1, 1});
    return out;
  }
  it->setText(ut, status);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    auto b = static_cast<std::size_t>(start), e = static_cast<std::size_t>(end);
    out.push_back({b, e, codePointColumns(firstCodePoint(text, b, e))});
  }
  utext_close(ut);
  return out;
}

// For ASCII the bytes can be summed without finding clusters: "\r\n" gives 0 whether it is counted
// as one cluster or two.
int textColumns(std::string_view text) {
  if (isAscii(text)) {
    int columns = 0;
    for (char c : text) columns += asciiColumns(c);
    return columns;
  }
  int columns = 0;
  for (const auto& g : graphemes(text)) columns += g.columns;
  return columns;
}

std::size_t graphemeCount(std::string_view text) { return graphemes(text).size(); }

void wrapText(std::span<const std::string_view> runs, int width, int lineLimit, std::vector<TextLine>& lines,
              std::vector<TextSpan>& spans) {
  // Most texts are ASCII and fit: one line, no clusters to find.
  if (auto columns = simpleColumns(runs); columns && (width < 0 || *columns <= width)) {
    TextLine line;
    // The output lists may already hold lines from earlier calls, so the index starts at the
    // current size, not at 0.
    line.firstSpan = static_cast<std::uint32_t>(spans.size());
    line.columns = *columns;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (!runs[r].empty()) spans.push_back({r, runs[r]});
    }
    line.spanCount = static_cast<std::uint32_t>(spans.size()) - line.firstSpan;
    lines.push_back(line);
    return;
  }
  // Joining lets a word or a cluster span two runs; runEnds keeps where each run stops so that
  // lines can be mapped back.
  std::string joined;
  std::vector<std::size_t> runEnds;
  for (auto run : runs) {
    joined.append(run);
    runEnds.push_back(joined.size());
  }
  const std::vector<Grapheme> all = graphemes(joined);

  // Lines as byte ranges first.
  struct Range {
    std::size_t begin, end;
    int columns;
  };
  std::vector<Range> ranges;
  std::size_t g = 0;
  // Reaching all.size() is allowed so that empty text gives one empty line and "a\n" gives two,
  // the second empty.
  while (g <= all.size()) {
    // One paragraph: up to the next line feed.
    std::size_t pEnd = g;
    // A feed is either "\n" or the two-byte cluster "\r\n"; a lone "\r" does not end a paragraph.
    // The feed itself is left out of both neighbouring ranges.
    while (pEnd < all.size() && joined[all[pEnd].begin] != '\n' &&
           !(all[pEnd].end - all[pEnd].begin == 2 && joined[all[pEnd].begin] == '\r')) {
      ++pEnd;
    }
    const std::size_t pBeginByte = g < all.size() ? all[g].begin : joined.size();
    const std::size_t pEndByte = pEnd < all.size() ? all[pEnd].begin : joined.size();
    int total = 0;
    for (std::size_t i = g; i < pEnd; ++i) total += all[i].columns;
    // A paragraph that fits is kept whole, trailing spaces included; trimming applies to
    // paragraphs that had to be broken.
    if (width < 0 || total <= width) {
      ranges.push_back({pBeginByte, pEndByte, total});
    } else {
      // Greedy filling. "aaa bbb" at width 5: the break before "b" is noted at 4 columns, the
      // second "b" would make 6, so the line is cut there and trimmed to "aaa" with 3 columns;
      // "bbb" starts the next.
      auto opportunities = breakOpportunities(joined, pBeginByte, pEndByte);
      std::size_t next = 0;  // the next opportunity not yet passed
      std::size_t start = g;
      int lineColumns = 0;
      std::size_t lastBreak = 0;  // grapheme index a break may come before (0: none)
      int columnsAtBreak = 0;
      for (std::size_t i = g; i < pEnd; ++i) {
        while (next < opportunities.size() && opportunities[next] < all[i].begin) ++next;
        if (next < opportunities.size() && opportunities[next] == all[i].begin && i > start) {
          lastBreak = i;
          columnsAtBreak = lineColumns;
        }
        const bool space = joined[all[i].begin] == ' ';
        // Spaces may hang past the edge, as they are trimmed later. Requiring i > start puts at
        // least one cluster on each line, so a two-column character at width 1 overflows instead
        // of looping or leaving an empty line.
        if (!space && lineColumns + all[i].columns > std::max(width, 1) && i > start) {
          // Without an opportunity on this line the word is cut before the cluster that does not
          // fit: "abcdef" at width 4 gives "abcd" and "ef".
          const bool soft = lastBreak > start;
          std::size_t cut = soft ? lastBreak : i;
          int cutColumns = soft ? columnsAtBreak : lineColumns;
          // Trailing spaces of a broken line take no room.
          std::size_t endByte = all[cut].begin;
          std::size_t trim = cut;
          while (trim > start && joined[all[trim - 1].begin] == ' ') {
            --trim;
            cutColumns -= all[trim].columns;
          }
          // A line of spaces alone trims to an empty range at its start.
          endByte = trim > start ? all[trim - 1].end : all[start].begin;
          ranges.push_back({all[start].begin, endByte, cutColumns});
          start = cut;
          lineColumns = 0;
          // Clusters between the cut and i move to the new line, so their columns are counted
          // again; after a cut inside a word there are none.
          for (std::size_t j = cut; j < i; ++j) lineColumns += all[j].columns;
          lastBreak = 0;
        }
        lineColumns += all[i].columns;
      }
      std::size_t trim = pEnd;
      int columns = lineColumns;
      while (trim > start && joined[all[trim - 1].begin] == ' ') {
        --trim;
        columns -= all[trim].columns;
      }
      ranges.push_back({all[start].begin, trim > start ? all[trim - 1].end : all[start].begin, columns});
    }
    if (pEnd >= all.size()) break;
    g = pEnd + 1;
  }

  bool truncated = false;
  if (lineLimit > 0 && ranges.size() > static_cast<std::size_t>(lineLimit)) {
    ranges.resize(static_cast<std::size_t>(lineLimit));
    truncated = true;
  }

  for (std::size_t li = 0; li < ranges.size(); ++li) {
    Range r = ranges[li];
    if (truncated && li + 1 == ranges.size() && width >= 0) {
      // Make room for the ellipsis.
      auto line = graphemes(std::string_view(joined).substr(r.begin, r.end - r.begin));
      int columns = r.columns;
      std::size_t keep = line.size();
      // One column is kept for the ellipsis: a full line of 5 at width 5 loses a one-column
      // cluster and ends at 4 + 1. If nothing fits, the ellipsis stands alone.
      while (keep > 0 && columns + 1 > std::max(width, 1)) {
        --keep;
        columns -= line[keep].columns;
      }
      r.end = r.begin + (keep > 0 ? line[keep - 1].end : 0);
      r.columns = columns;
    }
    TextLine line;
    line.firstSpan = static_cast<std::uint32_t>(spans.size());
    line.columns = r.columns;
    std::size_t runBegin = 0;
    for (std::size_t run = 0; run < runEnds.size(); ++run) {
      std::size_t b = std::max(runBegin, r.begin), e = std::min(runEnds[run], r.end);
      // Intersects the line with the run: for runs "ab" and "cd", bytes [1, 3) give "b" and "c".
      // The views point into the caller's runs, not into joined, which dies on return, so the
      // runs' text must outlive the spans.
      if (b < e) spans.push_back({run, runs[run].substr(b - runBegin, e - b)});
      runBegin = runEnds[run];
    }
    if (truncated && li + 1 == ranges.size()) {
      static constexpr std::string_view kEllipsis = "\u2026";
      // The ellipsis belongs to the run of the line's last piece, or to run 0 when the line has no
      // text.
      std::size_t run = spans.size() > line.firstSpan ? spans.back().run : 0;
      spans.push_back({run, kEllipsis});
      line.columns += 1;
    }
    line.spanCount = static_cast<std::uint32_t>(spans.size()) - line.firstSpan;
    lines.push_back(line);
  }
}

TextExtent measureText(std::span<const std::string_view> runs, int width, int lineLimit) {
  // Must agree with the one-line path in wrapText, which uses the same condition.
  if (auto columns = simpleColumns(runs); columns && (width < 0 || *columns <= width)) return {*columns, 1};
  std::vector<TextLine> lines;
  std::vector<TextSpan> spans;
  wrapText(runs, width, lineLimit, lines, spans);
  TextExtent extent;
  extent.lines = static_cast<int>(lines.size());
  for (const auto& l : lines) extent.columns = std::max(extent.columns, l.columns);
  return extent;
}

std::vector<std::string> wrappedLines(const std::vector<std::string_view>& runs, int width, int lineLimit) {
  std::vector<TextLine> lines;
  std::vector<TextSpan> spans;
  wrapText(std::span<const std::string_view>(runs), width, lineLimit, lines, spans);
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string text;
    for (std::uint32_t i = 0; i < line.spanCount; ++i) text += spans[line.firstSpan + i].text;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace ui
