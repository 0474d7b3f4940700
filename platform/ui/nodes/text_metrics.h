#pragma once

// Text on the cell grid: one column a grapheme cluster, two for an East Asian wide or full-width
// one (ICU), none for a control character; lines broken at ICU's line-break opportunities.

#include <cstddef>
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

// A drawn line: pieces of runs (run index and text) and its width in columns.
struct TextLine {
  struct Span {
    std::size_t run = 0;
    std::string text;
  };
  std::vector<Span> spans;
  int columns = 0;
};

// Breaks the runs' joined text into lines of at most `width` columns (a negative width: no
// limit), at line breaks and break opportunities, a word longer than the width at grapheme
// boundaries. With `lineLimit` (> 0) the lines past it are dropped and the last kept line ends in
// "…". Spaces at the end of a broken line are dropped.
std::vector<TextLine> wrapText(const std::vector<std::string_view>& runs, int width, int lineLimit);

}  // namespace ui
