#pragma once

// Text on the cell grid: one column a grapheme cluster, two for an East Asian wide or full-width
// one (ICU), none for a control character; lines broken at ICU's line-break opportunities.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Grapheme {
  std::size_t begin = 0, end = 0;  // byte range in the text
  int columns = 1;
};

// The text's grapheme clusters in order (UTF-8; bytes that are not UTF-8 count one column each).
std::vector<Grapheme> graphemes(std::string_view text);
// How many columns the text takes on one line.
int textColumns(std::string_view text);
// How many grapheme clusters the text has.
std::size_t graphemeCount(std::string_view text);

// A piece of a run on a drawn line: the run's index and its text (a view into the run given to
// wrapText, or the ellipsis).
struct TextSpan {
  std::size_t run = 0;
  std::string_view text;
};

// A drawn line: its spans (spans[firstSpan, firstSpan + spanCount) of the list they were appended
// to) and its width in columns.
struct TextLine {
  std::uint32_t firstSpan = 0, spanCount = 0;
  int columns = 0;
};

struct TextExtent {
  int columns = 0, lines = 0;
};

// Breaks the runs' joined text into lines of at most `width` columns (a negative width: no
// limit), at line breaks and break opportunities, a word longer than the width at grapheme
// boundaries. With `lineLimit` (> 0) the lines past it are dropped and the last kept line ends in
// "…". Spaces at the end of a broken line are dropped. The lines and their spans are appended.
void wrapText(std::span<const std::string_view> runs, int width, int lineLimit, std::vector<TextLine>& lines,
              std::vector<TextSpan>& spans);
// What wrapText would give, in size only (without allocating for ASCII text that fits).
TextExtent measureText(std::span<const std::string_view> runs, int width, int lineLimit);
// The wrapped lines as texts (tests and tools).
std::vector<std::string> wrappedLines(const std::vector<std::string_view>& runs, int width, int lineLimit);

}  // namespace ui
