/*
 * Runs the formatting commands on the editor's text. apply_operation picks a range (the selection,
 * else the cursor's line or word) and passes it to run_command, which dispatches to one function
 * per kind of command. Those functions leave their input alone and return a new text with a signed
 * cursor, which apply_operation clamps and commits. The inline toggles split on whether the range
 * is empty: toggle_empty inspects the markers at the cursor, toggle_range those outside both ends.
 */
#include "common/markdown/operations.h"

#include <algorithm>
#include <optional>

#include "common/markdown/cursor.h"
#include "common/markdown/editor.h"
#include "common/markdown/list_operations.h"
#include "common/markdown/utf16.h"
#include "common/url/unicode.h"

namespace markdown {
namespace {

using Op = MarkdownOperation;
constexpr auto npos = std::string_view::npos;

// The bound comes first because substr throws when p is past the end.
bool starts_at(std::string_view t, std::size_t p, std::string_view m) { return p <= t.size() && t.substr(p).starts_with(m); }

bool ends_at(std::string_view t, std::size_t p, std::string_view m) {
  // p >= m.size() is tested first so that p - m.size() cannot wrap.
  return p >= m.size() && p <= t.size() && t.substr(p - m.size(), m.size()) == m;
}

// Needs p < t.size() and p on a character boundary. ASCII is decided directly; a longer character
// is cut out whole and counts as white space if trimming leaves nothing.
bool is_whitespace_at(std::string_view t, std::size_t p) {
  const auto c = static_cast<unsigned char>(t[p]);
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return url::trim_unicode_whitespace(t.substr(p, char_length_at(t, p))).empty();
}

// Whether the character before `p` exists and is not white space.
bool visible_before(std::string_view t, std::size_t p) {
  // p - 1 may fall inside a multi-byte character, so it is moved back to that character's first
  // byte.
  return p > 0 && !is_whitespace_at(t, floor_char_boundary(t, p - 1));
}

bool no_line_feed(std::string_view t, std::size_t from, std::size_t to) {
  return t.substr(from, to - from).find('\n') == npos;
}

// The last occurrence of `m` lying wholly before p ends before p, on p's line.
bool has_marker_before(std::string_view t, std::size_t p, std::string_view m) {
  if (p < m.size()) return false;
  // Starting the search at p - m.size() finds only occurrences that end at or before p. One that
  // ends exactly at p has no content between it and p and does not count.
  const std::size_t o = t.rfind(m, p - m.size());
  if (o == npos || o + m.size() == p) return false;
  return no_line_feed(t, o + m.size(), p);
}

// The first occurrence of `m` at or after p starts after p, on p's line.
bool has_marker_after(std::string_view t, std::size_t p, std::string_view m) {
  if (p > t.size()) return false;
  const std::size_t o = t.find(m, p);
  if (o == npos || o == p) return false;
  return no_line_feed(t, p, o);
}

// Walking back from p on its line: the start of the nearest `m` that ends at or before p and is
// followed by a visible character (for "*", not one next to another '*').
std::optional<std::size_t> find_opening_marker(std::string_view t, std::size_t p, std::string_view m) {
  for (std::size_t q = p; q > 0;) {
    q = floor_char_boundary(t, q - 1);
    if (t[q] == '\n') return std::nullopt;
    // The marker must end at or before p; one that overlaps p is passed over and the walk goes on.
    if (q + m.size() > p || !starts_at(t, q, m)) continue;
    const std::size_t next = q + m.size();
    if (next >= t.size() || is_whitespace_at(t, next)) continue;
    // A star with a star on either side belongs to "**" or a longer run, so it cannot open an
    // italic span.
    if (m == "*" && ((q > 0 && t[q - 1] == '*') || starts_at(t, q, "**"))) continue;
    return q;
  }
  return std::nullopt;
}

// The text without the marker occurrences at a and b (a < b).
std::string remove_two(std::string_view t, std::size_t a, std::size_t b, std::size_t n) {
  // Needs a + n <= b, or b - a - n wraps. For "**word**" with a = 0, b = 6 and n = 2 the pieces
  // are "", "word" and "".
  std::string out;
  out.reserve(t.size() - 2 * n);
  out.append(t.substr(0, a)).append(t.substr(a + n, b - a - n)).append(t.substr(b + n));
  return out;
}

// The text with [a, a+n) and [b, b+n) replaced by `with` (a < b).
std::string replace_two(std::string_view t, std::size_t a, std::size_t b, std::size_t n, std::string_view with) {
  std::string out;
  out.reserve(t.size() + 2 * with.size());
  out.append(t.substr(0, a)).append(with).append(t.substr(a + n, b - a - n)).append(with).append(t.substr(b + n));
  return out;
}

// The cases run from most to least specific: cursor between two markers, cursor just before a
// closing marker, cursor just after one, cursor inside a run of marker characters, and last the
// insertion of an empty pair. A case that does not apply falls through to the next, so their order
// decides the result.
FormatResult toggle_empty(std::string_view t, std::size_t c, std::string_view m) {
  const std::size_t n = m.size();
  const bool star = m == "*";
  const bool ends = ends_at(t, c, m), starts = starts_at(t, c, m);
  if (ends && starts) {
    // Both searches start outside the two adjacent markers. They tell an empty pair, with no
    // partner on either side, from the closing marker of one span meeting the opening marker of
    // the next.
    const bool before = has_marker_before(t, c - n, m), after = has_marker_after(t, c + n, m);
    if (before && after) return {std::string(t), static_cast<std::int64_t>(c)};  // two spans touch here
    // For "*", a "**" on either side means the stars next to the cursor are part of a bold marker,
    // so they are not removed as an empty italic pair.
    if (!(star && (ends_at(t, c, "**") || starts_at(t, c, "**"))) && !before && !after) {
      return {remove_two(t, c - n, c, n), static_cast<std::int64_t>(c - n)};  // an empty pair
    }
  }
  // The cursor is just before a marker, which closes a span only if visible text precedes it. In
  // "a **word^** b" c is 8 and the opening marker is at 2; removing both moves the cursor to 6.
  if (starts && (!star || ((c == 0 || t[c - 1] != '*') && !starts_at(t, c, "**"))) && visible_before(t, c)) {
    if (auto q = find_opening_marker(t, c, m)) return {remove_two(t, *q, c, n), static_cast<std::int64_t>(c - n)};
  }
  // The cursor is just after a marker, so the span's content ends at c - n. In "a **word**^ b" c
  // is 10, and two markers of 2 bytes lie before it, which gives cursor 6.
  if (ends && (!star || (!ends_at(t, c, "**") && !(c < t.size() && t[c] == '*'))) && visible_before(t, c - n)) {
    if (auto q = find_opening_marker(t, c - n, m)) {
      return {remove_two(t, *q, c - n, n), static_cast<std::int64_t>(c - 2 * n)};
    }
  }
  // Inserting a pair here would split the run and change what its markers mean: "a *^* b" stays as
  // it is under bold.
  if (c > 0 && c < t.size() && t[c - 1] == t[c] && (t[c] == '*' || t[c] == '_' || t[c] == '~')) {
    return {std::string(t), static_cast<std::int64_t>(c)};  // inside a run of marker characters
  }
  std::string out;
  out.reserve(t.size() + 2 * n);
  out.append(t.substr(0, c)).append(m).append(m).append(t.substr(c));
  return {std::move(out), static_cast<std::int64_t>(c + n)};
}

// Walks from s to the left (or from e to the right) over the known markers other than `m` until
// `m` ends (starts) there; for "*" a star next to another star is stepped over instead.
std::optional<std::size_t> walk_left(std::string_view t, std::size_t p, std::string_view m) {
  // "**" comes before "*" so that a bold marker is stepped over as one unit. Every step shortens
  // p, so the loop ends.
  static constexpr std::string_view kKnown[] = {"**", "~~", "*", "`"};
  for (;;) {
    if (ends_at(t, p, m)) {
      if (m != "*") return p - m.size();
      const std::size_t s = p - 1;
      // Single stars beside other stars are passed one at a time, so for "**{word}**" and "*" the
      // walk reaches the start, finds no lone star and returns nullopt; italic is then added.
      if ((s > 0 && t[s - 1] == '*') || (p < t.size() && t[p] == '*')) {
        p = s;
        continue;
      }
      return s;
    }
    bool stepped = false;
    for (std::string_view other : kKnown) {
      if (other != m && ends_at(t, p, other)) {
        p -= other.size();
        stepped = true;
        break;
      }
    }
    if (!stepped) return std::nullopt;
  }
}

// The mirror of walk_left. Both return the first byte of the marker found, which is what
// remove_two takes.
std::optional<std::size_t> walk_right(std::string_view t, std::size_t p, std::string_view m) {
  static constexpr std::string_view kKnown[] = {"**", "~~", "*", "`"};
  for (;;) {
    if (starts_at(t, p, m)) {
      if (m != "*") return p;
      if ((p > 0 && t[p - 1] == '*') || (p + 1 < t.size() && t[p + 1] == '*')) {
        p += 1;
        continue;
      }
      return p;
    }
    bool stepped = false;
    for (std::string_view other : kKnown) {
      if (other != m && starts_at(t, p, other)) {
        p += other.size();
        stepped = true;
        break;
      }
    }
    if (!stepped) return std::nullopt;
  }
}

// Inside "***" on both sides (over "**", "~~" and "`" in between): the bold-italic span.
std::optional<std::pair<std::size_t, std::size_t>> bold_italic_around(std::string_view t, std::size_t s, std::size_t e) {
  std::size_t l = s, r = e;
  for (;;) {
    // "***" is tested before "**", since every "***" also ends in "**" and would be stepped over.
    if (ends_at(t, l, "***")) break;
    if (ends_at(t, l, "**") || ends_at(t, l, "~~")) l -= 2;
    else if (ends_at(t, l, "`")) l -= 1;
    else return std::nullopt;
  }
  for (;;) {
    if (starts_at(t, r, "***")) break;
    if (starts_at(t, r, "**") || starts_at(t, r, "~~")) r += 2;
    else if (starts_at(t, r, "`")) r += 1;
    else return std::nullopt;
  }
  // l is the end of the opening "***" and r the start of the closing one, so the pair holds the
  // first byte of each.
  return std::pair{l - 3, r};
}

FormatResult toggle_range(std::string_view t, std::size_t s, std::size_t e, std::string_view m) {
  const std::size_t n = m.size();
  if (m == "**" || m == "*") {
    // This must come before the walks: for "*" they step over every star of "***" and find
    // nothing, and italic would add a fourth star instead of leaving bold.
    if (auto around = bold_italic_around(t, s, e)) {
      const auto [l, r] = *around;
      // Bold off leaves italic ("*"); italic off leaves bold ("**").
      const std::string_view keep = m == "**" ? "*" : "**";
      // The cursor stays at the end of the content, moved back by what the opening marker lost. In
      // "***word***" r is 7: bold off gives 5 in "*word*", italic off gives 6 in "**word**".
      const std::int64_t cursor = static_cast<std::int64_t>(r) - (m == "**" ? 2 : 1);
      return {replace_two(t, l, r, 3, keep), cursor};
    }
  }
  // Both sides have to be found; with a marker on one side only, the range is wrapped.
  if (auto l = walk_left(t, s, m)) {
    if (auto r = walk_right(t, e, m)) return {remove_two(t, *l, *r, n), static_cast<std::int64_t>(*r - n)};
  }
  std::string out;
  out.reserve(t.size() + 2 * n);
  out.append(t.substr(0, s)).append(m).append(t.substr(s, e - s)).append(m).append(t.substr(e));
  return {std::move(out), static_cast<std::int64_t>(e + n)};
}

std::size_t line_start_before(std::string_view t, std::size_t p) {
  if (p == 0) return 0;
  // Searching from p - 1 lets a line feed directly before p count, so a p already at a line start
  // returns itself.
  const std::size_t nl = t.rfind('\n', std::min(p, t.size()) - 1);
  return nl == npos ? 0 : nl + 1;
}

// A count of 0 inserts and an empty `with` deletes. at + count must not pass the end of the text.
std::string replace(std::string_view t, std::size_t at, std::size_t count, std::string_view with) {
  std::string out;
  out.reserve(t.size() - count + with.size());
  out.append(t.substr(0, at)).append(with).append(t.substr(at + count));
  return out;
}

// Relies on header1 to header6 being consecutive in the enum.
int header_level(Op op) { return static_cast<int>(op) - static_cast<int>(Op::header1) + 1; }

}  // namespace

bool is_line_command(MarkdownOperation operation) {
  switch (operation) {
    case Op::bold:
    case Op::italic:
    case Op::strikethrough:
    case Op::inlineCode:
    case Op::createLink:
      return false;
    // An operation added to the enum counts as a line command unless it is listed above.
    default:
      return true;
  }
}

FormatResult toggle_inline_marker(std::string_view text, std::size_t start, std::size_t end, std::string_view marker) {
  if (start == end) return toggle_empty(text, start, marker);
  return toggle_range(text, start, end, marker);
}

FormatResult create_link(std::string_view text, std::size_t start, std::size_t end) {
  std::string out;
  out.reserve(text.size() + 4);
  out.append(text.substr(0, start)).append("[").append(text.substr(start, end - start)).append("](").append(")");
  out.append(text.substr(end));
  // Skips the "[" and "](" added before the cursor: for "word" with end 4 the cursor is 7.
  return {std::move(out), static_cast<std::int64_t>(end + 3)};
}

std::expected<FormatResult, MarkdownError> toggle_header(std::string_view text, std::size_t start, int level) {
  if (level < 1 || level > 6) return std::unexpected(MarkdownError::invalid_header_level(level));
  const std::size_t ls = line_start_before(text, start);
  // The line's own first bytes: k number signs and a space.
  std::size_t k = 0;
  while (k < 7 && ls + k < text.size() && text[ls + k] == '#') ++k;
  // The count stops at 7, so k == 7 means too many signs: "####### T" has no prefix and gets a new
  // one in front.
  const bool has_prefix = k >= 1 && k <= 6 && ls + k < text.size() && text[ls + k] == ' ';
  const std::string prefix = std::string(static_cast<std::size_t>(level), '#') + " ";
  // Signed values let the cursor arithmetic go below zero instead of wrapping.
  const auto s = static_cast<std::int64_t>(start), line = static_cast<std::int64_t>(ls);
  const auto l = static_cast<std::int64_t>(level);
  // max keeps a cursor that stood inside the removed prefix at the line start instead of moving it
  // to the line above.
  if (has_prefix && static_cast<int>(k) == level) return FormatResult{replace(text, ls, k + 1, ""), std::max(line, s - (l + 1))};
  if (has_prefix) {
    const auto old = static_cast<std::int64_t>(k);
    // The cursor moves by the difference in prefix length: from level 2 to level 3 it goes one
    // byte right.
    return FormatResult{replace(text, ls, k + 1, prefix), std::max(line, s + (l + 1) - (old + 1))};
  }
  return FormatResult{replace(text, ls, 0, prefix), s + l + 1};
}

FormatResult toggle_blockquote(std::string_view text, ByteRange range) {
  const auto s = static_cast<std::int64_t>(range.start);
  if (range.start == range.end) return {std::string(text), s};
  // Only the line holding the range's start is changed, even when the range covers several lines.
  const std::size_t ls = line_start_before(text, range.start);
  if (starts_at(text, ls, "> ")) return {replace(text, ls, 2, ""), std::max(static_cast<std::int64_t>(ls), s - 2)};
  return {replace(text, ls, 0, "> "), s + 2};
}

FormatResult toggle_code_block(std::string_view text, ByteRange range) {
  const std::size_t ls = line_start_before(text, range.start);
  const std::size_t nl = text.find('\n', range.start);
  const std::size_t le = nl == npos ? text.size() : nl;
  // The whole line must equal three backticks, so a fence with a language name or a trailing
  // carriage return does not match.
  auto is_fence = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from) == "```"; };
  bool above = false, below = false;
  // ls - 1 is the line feed that ends the line above; it serves both as that line's end and as the
  // point from which its start is sought.
  if (ls > 0) above = is_fence(line_start_before(text, ls - 1), ls - 1);
  if (le < text.size()) {
    const std::size_t next_nl = text.find('\n', le + 1);
    below = is_fence(le + 1, next_nl == npos ? text.size() : next_nl);
  }
  if (above && below) {
    // The line alone between fences: both fence lines go, with one line feed each.
    std::string out;
    out.reserve(text.size() - 8);
    // Each fence line takes 4 bytes, three backticks and a line feed. In "```\nb\n```" ls is 4 and
    // le is 5, so "b" remains and the cursor becomes 1, the end of the line.
    out.append(text.substr(0, ls - 4)).append(text.substr(ls, le - ls)).append(text.substr(le + 4));
    return {std::move(out), static_cast<std::int64_t>(ls - 4 + (le - ls))};
  }
  const std::size_t rs = range.start == range.end ? ls : range.start;
  const std::size_t re = range.start == range.end ? le : range.end;
  const std::string_view region = text.substr(rs, re - rs);
  std::string out;
  out.reserve(text.size() + 8);
  out.append(text.substr(0, rs)).append("```\n").append(region);
  // A region that already ends in a line feed gets no second one, which would leave a blank line
  // before the closing fence.
  if (region.empty() || region.back() != '\n') out.append("\n");
  out.append("```").append(text.substr(re));
  return {std::move(out), static_cast<std::int64_t>(rs + 4)};
}

std::expected<FormatResult, MarkdownError> run_command(std::string_view text, ByteRange range,
                                                       MarkdownOperation operation) {
  const std::size_t s = range.start, e = range.end;
  switch (operation) {
    case Op::bold: return toggle_inline_marker(text, s, e, "**");
    case Op::italic: return toggle_inline_marker(text, s, e, "*");
    case Op::strikethrough: return toggle_inline_marker(text, s, e, "~~");
    case Op::inlineCode: return toggle_inline_marker(text, s, e, "`");
    case Op::createLink: return create_link(text, s, e);
    case Op::header1:
    case Op::header2:
    case Op::header3:
    case Op::header4:
    case Op::header5:
    case Op::header6: return toggle_header(text, s, header_level(operation));
    case Op::createOrderedList: return toggle_list(text, range, true);
    case Op::createUnorderedList: return toggle_list(text, range, false);
    case Op::indentList: return indent_list(text, range);
    case Op::unindentList: return unindent_list(text, range);
    case Op::blockquote: return toggle_blockquote(text, range);
    case Op::createCodeBlock: return toggle_code_block(text, range);
  }
  // Reached only when the operation's value matches none of the enumerators.
  return std::unexpected(MarkdownError::invalid_range());
}

EditResult<void> EditorState::apply_operation(MarkdownOperation operation) {
  const std::string& t = text();
  ByteRange range;
  if (selection()) {
    range = {selection()->first, selection()->second};
  } else if (is_line_command(operation)) {
    range = line_range_at(t, cursor());
  } else {
    range = word_range_at(t, cursor());
  }
  // The commands cut the text with substr and unsigned subtraction, so a reversed range or one
  // past the end is refused here. The two indent commands get their range without this check.
  if (operation != Op::indentList && operation != Op::unindentList && (range.end < range.start || range.end > t.size())) {
    return EditResult<void>(std::unexpect, std::in_place_index<0>, MarkdownError::invalid_range());
  }
  auto result = run_command(t, range, operation);
  if (!result) return EditResult<void>(std::unexpect, std::in_place_index<0>, std::move(result.error()));
  // The lower bound turns a negative cursor into 0; the upper one limits the value before it is
  // narrowed to 32 bits.
  const auto cursor = static_cast<std::uint32_t>(std::clamp<std::int64_t>(result->cursor, 0, static_cast<std::int64_t>(kMaxNoteBytes)));
  return commit_edit(std::move(result->text), cursor, std::nullopt);
}

}  // namespace markdown
