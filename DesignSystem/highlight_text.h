#pragma once

// HighlightText: a read-only text in which every case-insensitive occurrence of a search term is
// tinted with KeltoColor::interactionNormMajor2().
//
// The term stands for itself (ICU's literal patterns), matched case-insensitively with full case
// folding ("strasse" finds "Straße"), left to right, without overlaps. A match counts only where
// both its ends are grapheme cluster boundaries of the text, so whole user-perceived characters
// match ("e" does not find the "e" of a decomposed "é"). The segments hold the text's own
// characters, never looked up for localisation: an empty segment, where a match starts at the
// cursor or ends the text, is kept, so k matches give 2k + 1 segments. An empty term gives one
// plain segment; a term whose pattern does not compile shows the text untinted. Matching runs
// once, when the value is made.

#include <string_view>
#include <vector>

#include "platform/ui/nodes/node.h"

namespace DesignSystem {

struct HighlightText {
  HighlightText(std::string_view text, std::string_view highlight, int lineLimit);

  std::vector<ui::TextRun> texts;  // plain, tinted, plain, ..., plain
  int lineLimit;

  // The segments joined into one text of at most `lineLimit` lines, aligned to the leading edge.
  ui::Node body() const;
};

}  // namespace DesignSystem
