/*
 * Rewrites the lines a selection touches to add, remove or re-indent list markers, and returns the
 * whole new text with a moved cursor. Each command builds a LineRewrite, which finds the lines and
 * copies the text before them, then puts a replacement for each line in order and finishes.
 * Indenting and outdenting also carry the line above along in its rewritten form, so each item is
 * placed relative to the result so far.
 */
#include "common/markdown/list_operations.h"

#include <string>

#include "common/markdown/list_parsing.h"
#include "common/url/unicode.h"

namespace markdown {
namespace {

constexpr auto npos = std::string_view::npos;

// True for an empty string as well; indent_list uses it to leave items without content where they
// are.
bool blank(std::string_view s) { return url::trim_unicode_whitespace(s).empty(); }

// The rewritten lines with their own line endings between them and the rest of the text after
// the last, and the cursor at the range's end moved by how much the lines grew.
class LineRewrite {
 public:
  // Taking the front line is valid because lines_in_range returns at least one span. The text is
  // held as a view and must outlive this object. The reserve allows two extra bytes a line, enough
  // for "- "; longer markers just make the string grow.
  LineRewrite(std::string_view text, ByteRange range) : text_(text), range_(range) {
    lines_ = lines_in_range(text, range.start, range.end);
    out_.reserve(text.size() + 2 * lines_.size());
    out_.append(text.substr(0, lines_.front().start));
  }
  const std::vector<LineSpan>& lines() const { return lines_; }
  std::string_view line(std::size_t i) const { return text_.substr(lines_[i].start, lines_[i].end - lines_[i].start); }

  // Must be called once for each line, in index order: it appends to the output, and only the call
  // for the last line copies the rest of the text.
  void put(std::size_t i, std::string_view new_line) {
    // Signed, because a line that loses its marker makes the difference negative.
    shift_ += static_cast<std::int64_t>(new_line.size()) - static_cast<std::int64_t>(lines_[i].end - lines_[i].start);
    out_.append(new_line);
    if (i + 1 < lines_.size()) {
      out_.append(text_.substr(lines_[i].end, lines_[i + 1].start - lines_[i].end));
    } else {
      out_.append(text_.substr(lines_[i].end));
    }
  }

  // The clamp matters when the range ends at 0 and the lines shrink: 0 - 2 gives cursor 0, not a
  // negative one.
  FormatResult finish() && {
    return {std::move(out_), std::max<std::int64_t>(0, static_cast<std::int64_t>(range_.end) + shift_)};
  }

 private:
  std::string_view text_;
  ByteRange range_;
  std::vector<LineSpan> lines_;
  std::string out_;
  std::int64_t shift_ = 0;
};

std::string reindented(std::string_view line, std::size_t spaces) {
  std::string out(spaces, ' ');
  out.append(line.substr(leading_spaces(line)));
  return out;
}

}  // namespace

std::vector<LineSpan> lines_in_range(std::string_view text, std::size_t start, std::size_t end) {
  std::vector<LineSpan> out;
  // Both bounds are inclusive: in "ab\ncd" the range [0,3] touches both lines, as the second
  // starts at 3, and the range [2,2] only the first, as it ends at 2.
  for (std::size_t p = 0; p < text.size() && p <= end;) {
    const std::size_t nl = text.find('\n', p);
    LineSpan line;
    line.start = p;
    if (nl == npos) {
      line.end = line.next = text.size();
    } else {
      // The nl > p test keeps an empty line from looking at a byte before its own start.
      line.end = nl > p && text[nl - 1] == '\r' ? nl - 1 : nl;
      line.next = nl + 1;
    }
    if (line.end >= start) out.push_back(line);
    p = line.next;
  }
  // Reached for empty text, or for "a\n" with the range at 2. Clamping to the text's length keeps
  // the later substr calls in bounds.
  if (out.empty()) {
    const std::size_t e = std::min(end, text.size());
    out.push_back({std::min(start, e), e, e});
  }
  return out;
}

std::optional<std::string_view> previous_line(std::string_view text, std::size_t line_start) {
  if (line_start == 0 || line_start > text.size()) return std::nullopt;
  std::size_t end;
  // Tested before the lone line feed, or the carriage return would stay on the returned line.
  if (line_start >= 2 && text.substr(line_start - 2, 2) == "\r\n") {
    end = line_start - 2;
  } else if (text[line_start - 1] == '\n') {
    end = line_start - 1;
  } else {
    return std::nullopt;
  }
  // With end at 0 the line above is empty, and end - 1 would wrap round and search the whole text.
  const std::size_t nl = end == 0 ? npos : text.rfind('\n', end - 1);
  const std::size_t begin = nl == npos ? 0 : nl + 1;
  return text.substr(begin, end - begin);
}

FormatResult toggle_list(std::string_view text, ByteRange range, bool ordered) {
  LineRewrite rewrite(text, range);
  std::size_t counter = 1;
  for (std::size_t i = 0; i < rewrite.lines().size(); ++i) {
    const std::string_view line = rewrite.line(i);
    const ListMarker m = parse_list_marker(line);
    if (m.kind == ListKind::none) {
      // The counter moves only on lines that gain a number: "a\n- b\nc" becomes "1. a\nb\n2. c".
      std::string marked = ordered ? std::to_string(counter++) + ". " : std::string("- ");
      marked.append(line);
      rewrite.put(i, marked);
    } else {
      rewrite.put(i, line.substr(m.content_offset));
    }
  }
  return std::move(rewrite).finish();
}

FormatResult indent_list(std::string_view text, ByteRange range) {
  LineRewrite rewrite(text, range);
  std::optional<std::string> previous;
  if (auto p = previous_line(text, rewrite.lines().front().start)) previous = std::string(*p);
  for (std::size_t i = 0; i < rewrite.lines().size(); ++i) {
    const std::string_view line = rewrite.line(i);
    const ListMarker m = parse_list_marker(line);
    std::string new_line(line);
    if (m.kind != ListKind::none && !blank(line.substr(m.content_offset)) && previous) {
      const ListMarker above = parse_list_marker(*previous);
      // An item already deeper than the one above stays. Otherwise it lines up with that item's
      // content: under "- a", "- b" becomes "  - b".
      if (above.kind != ListKind::none && above.indent >= m.indent) new_line = reindented(line, above.content_offset);
    }
    rewrite.put(i, new_line);
    // Moved only after put() has copied it, so the next item compares with the new indentation.
    previous = std::move(new_line);
  }
  return std::move(rewrite).finish();
}

FormatResult unindent_list(std::string_view text, ByteRange range) {
  LineRewrite rewrite(text, range);
  std::optional<std::string> previous;
  if (auto p = previous_line(text, rewrite.lines().front().start)) previous = std::string(*p);
  for (std::size_t i = 0; i < rewrite.lines().size(); ++i) {
    const std::string_view line = rewrite.line(i);
    const ListMarker m = parse_list_marker(line);
    std::string new_line(line);
    if (m.kind != ListKind::none && m.indent != 0) {
      std::size_t indent = 0;
      if (previous) {
        const ListMarker above = parse_list_marker(*previous);
        // Only the line directly above counts; if it is no item, or is indented as much or more,
        // the indent falls to 0.
        if (above.kind != ListKind::none && above.indent < m.indent) indent = above.indent;
      }
      new_line = reindented(line, indent);
    }
    rewrite.put(i, new_line);
    previous = std::move(new_line);
  }
  return std::move(rewrite).finish();
}

}  // namespace markdown
