/*
 * Looks up what the presenter draws: `symbolGlyph` finds a system symbol by binary search in a
 * sorted table, and `glyphs` picks one of two constant sets of control marks. Both choose between
 * the Unicode and the ASCII form by a flag from the caller; `localeIsUtf8` can supply it.
 * Everything returned refers to constant data and stays valid for the whole run.
 */
#include "platform/ui/terminal/glyphs.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ui::terminal {
namespace {

struct Symbol {
  std::string_view name, unicode, ascii;
};

// Sorted by name. Only narrow (one-cell) glyphs: the layout gives a symbol one cell.
constexpr Symbol kSymbols[] = {
    {"arrow.clockwise", "↻", "@"},
    {"arrow.trianglehead.2.counterclockwise.rotate.90", "↻", "@"},
    {"arrowshape.turn.up.forward", "↪", ">"},
    {"calendar", "▦", "#"},
    {"checkmark", "✓", "v"},
    {"checkmark.circle.fill", "✔", "v"},
    {"checkmark.shield.fill", "✔", "v"},
    {"chevron.down", "▾", "v"},
    {"chevron.left", "‹", "<"},
    {"chevron.right", "›", ">"},
    {"chevron.up", "▴", "^"},
    {"doc.on.doc", "⧉", "c"},
    {"ellipsis", "…", "."},
    {"envelope", "✉", "@"},
    {"exclamationmark.circle.fill", "⚠", "!"},
    {"exclamationmark.shield.fill", "⚠", "!"},
    {"exclamationmark.triangle", "⚠", "!"},
    {"exclamationmark.triangle.fill", "⚠", "!"},
    {"eye", "◉", "o"},
    {"eye.slash", "⊘", "-"},
    {"gear", "⚙", "*"},
    {"gearshape", "⚙", "*"},
    {"globe", "◎", "o"},
    {"globe.europe.africa", "◎", "o"},
    {"gobackward", "↺", "@"},
    {"info.circle", "ⓘ", "i"},
    {"key", "⚷", "k"},
    {"lock", "⊡", "L"},
    {"lock.fill", "▣", "L"},
    {"magnifyingglass", "⌕", "?"},
    {"minus", "−", "-"},
    {"person", "☺", "P"},
    {"person.2.fill", "☻", "P"},
    {"plus", "+", "+"},
    {"star", "☆", "*"},
    {"star.fill", "★", "*"},
    {"text.alignleft", "≡", "="},
    {"trash", "⌫", "x"},
    {"xmark", "✕", "x"},
    {"xmark.circle.fill", "⊗", "x"},
    {"xmark.shield.fill", "✗", "x"},
};

// Filled by position, so the values here and in `kAscii` must keep the order of the fields of
// `Glyphs`: the seventh, "▾", is `dropDown`. The ASCII spinner repeats its four frames to fill the
// eight places.
constexpr Glyphs kUnicode{"─", "│", "┌", "┐", "└", "┘", "▾", "━", "─", "●", "█", "░", "█", "▲", "▼", "▼", "▲", "✓",
                          {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠇"}};
constexpr Glyphs kAscii{"-", "|", "+", "+", "+", "+", "v", "=", "-", "o", "#", ".", "#", "^", "v", "v", "^", "*",
                        {"|", "/", "-", "\\", "|", "/", "-", "\\"}};

}  // namespace

std::string_view symbolGlyph(std::string_view name, bool unicode) {
  auto it = std::lower_bound(std::begin(kSymbols), std::end(kSymbols), name,
                             [](const Symbol& s, std::string_view n) { return s.name < n; });
  // The search stops at the first name not less than the one asked for, so the name itself must
  // still be compared: "gears" lands on "gearshape" and gives "?".
  if (it == std::end(kSymbols) || it->name != name) return "?";
  return unicode ? it->unicode : it->ascii;
}

const Glyphs& glyphs(bool unicode) { return unicode ? kUnicode : kAscii; }

// Compares the codeset name exactly, case included; a null or any other name counts as not UTF-8.
bool localeIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace ui::terminal
