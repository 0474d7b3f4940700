#include "common/markdown/events.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/markdown/utf16.h"

namespace markdown {
namespace {

using Offset = std::int64_t;  // signed while cmark's figures are being turned into offsets

cmark_syntax_extension* strikethrough_extension() {
  static cmark_syntax_extension* const extension = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("strikethrough");
  }();
  return extension;
}

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

std::string_view view(const char* s) { return s == nullptr ? std::string_view() : std::string_view(s); }

cmark_node* node_of(void* p) { return static_cast<cmark_node*>(p); }

bool is_strikethrough(cmark_node* node) {
  return cmark_node_get_syntax_extension(node) == strikethrough_extension();
}

// Delimiter characters an emphasis or strong node takes from each end of its runs.
Offset delimiter_width(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_EMPH: return 1;
    case CMARK_NODE_STRONG: return 2;
    default: return 0;
  }
}

bool is_emphasis_like(cmark_node* node) { return delimiter_width(node) > 0; }

// The line starts of the text as cmark numbers lines: "\r\n", "\n" and a lone "\r" end one.
struct LineTable {
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> ends;  // line ends without their line ending

  explicit LineTable(std::string_view text) {
    // cmark skips a byte order mark at the very start; its columns count from after it.
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    starts.push_back(static_cast<std::uint32_t>(i));
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\n' && c != '\r') continue;
      ends.push_back(static_cast<std::uint32_t>(i));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }

  std::size_t index(int line) const {
    if (line < 1) return 0;
    return std::min(static_cast<std::size_t>(line - 1), starts.size() - 1);
  }
  std::uint32_t start(int line) const { return starts[index(line)]; }
  std::uint32_t end(int line) const { return ends[index(line)]; }
  // Column `column` (1-based) of a line, or with `after` the offset just after it.
  std::uint32_t at(int line, int column, bool after) const {
    const std::size_t i = index(line);
    const Offset c = std::max(0, after ? column : column - 1);
    return static_cast<std::uint32_t>(std::min<Offset>(starts[i] + c, ends[i]));
  }
};

// One line of the content cmark's inline parser saw in a paragraph or heading, and where it
// lies in the text: the content's line is the end of the text's line, except that leading
// spaces may stand for one tab that cmark split between a container and the content.
struct ContentLine {
  std::uint32_t content_begin;
  std::uint32_t content_end;   // at its line feed
  std::uint32_t source_begin;  // where content_begin lies in the text
  std::uint32_t expansion;     // leading content spaces that stand for the tab at source_begin
};

}  // namespace

std::string_view Event::literal() const { return view(cmark_node_get_literal(node_of(node_))); }
std::string_view Event::url() const { return view(cmark_node_get_url(node_of(node_))); }
std::string_view Event::title() const { return view(cmark_node_get_title(node_of(node_))); }
std::string_view Event::info() const { return view(cmark_node_get_fence_info(node_of(node_))); }
bool Event::fenced() const {
  int length = 0, offset = 0;
  char character = 0;
  return cmark_node_get_fenced(node_of(node_), &length, &offset, &character) != 0;
}
int Event::heading_level() const { return cmark_node_get_heading_level(node_of(node_)); }
bool Event::ordered_list() const { return cmark_node_get_list_type(node_of(node_)) == CMARK_ORDERED_LIST; }
int Event::list_start() const { return cmark_node_get_list_start(node_of(node_)); }
bool Event::in_tight_list() const {
  cmark_node* item = cmark_node_parent(node_of(node_));
  if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

struct MarkdownEvents::Impl {
  std::string_view text;         // the note
  std::string fed_storage;       // the note with each NUL as U+FFFD, when it has NULs
  std::string_view fed;          // what cmark parsed; every figure of cmark's counts in it
  std::vector<std::uint32_t> nuls;  // offsets of the note's NUL bytes
  LineTable lines;
  std::unique_ptr<cmark_node, NodeDeleter> document;
  std::unique_ptr<cmark_iter, IterDeleter> iter;

  struct Open {
    ByteRange range;
    bool hidden;
  };
  std::vector<Open> open;
  Event event;

  // The inline ranges of the current paragraph or heading, in walk order, and the next one.
  std::vector<ByteRange> inline_ranges;
  std::size_t next_inline = 0;

  // Working state of one block's inline measurement.
  std::string_view content;
  std::vector<ContentLine> content_lines;
  std::vector<std::uint32_t> bases;  // content offset where each of cmark's inline lines begins
  int first_line = 1;                // cmark's number of the block's first inline line
  Offset block_offset = 0;           // columns cmark adds to every inline column of the block

  explicit Impl(std::string_view note) : text(note), fed(note), lines(LineTable(prepare(note))) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, strikethrough_extension());
    std::unique_ptr<cmark_parser, ParserDeleter> owned(parser);
    cmark_parser_feed(parser, fed.data(), fed.size());
    document.reset(cmark_parser_finish(parser));
    iter.reset(cmark_iter_new(document.get()));
  }

  // Turns NULs into U+FFFD as cmark would, but before it, so that its columns count in one text.
  std::string_view prepare(std::string_view note) {
    if (std::memchr(note.data(), 0, note.size()) == nullptr) return fed;
    fed_storage.reserve(note.size() + 16);
    for (std::size_t i = 0; i < note.size(); ++i) {
      if (note[i] == '\0') {
        nuls.push_back(static_cast<std::uint32_t>(i));
        fed_storage += "\xEF\xBF\xBD";
      } else {
        fed_storage += note[i];
      }
    }
    fed = fed_storage;
    return fed;
  }

  // An offset of the fed text as an offset of the note (inside a U+FFFD: its NUL).
  std::uint32_t to_note(std::uint32_t f) const {
    if (nuls.empty()) return f;
    // NUL i starts at nuls[i] + 2i in the fed text and takes three bytes there.
    std::size_t lo = 0, hi = nuls.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (nuls[mid] + 2 * mid < f) lo = mid + 1; else hi = mid;
    }
    // lo NULs start before f; the last of them may hold f.
    if (lo > 0) {
      const std::size_t i = lo - 1;
      const std::uint64_t begin = nuls[i] + 2 * i;
      if (f < begin + 3) return nuls[i] + (f > begin ? 1 : 0);
    }
    return static_cast<std::uint32_t>(f - 2 * lo);
  }

  ByteRange place(ByteRange fed_range) {
    ByteRange r{to_note(fed_range.start), to_note(fed_range.end)};
    const ByteRange parent = open.empty() ? ByteRange{0, static_cast<std::uint32_t>(text.size())} : open.back().range;
    r.start = std::clamp(r.start, parent.start, parent.end);
    r.end = std::clamp(r.end, r.start, parent.end);
    r.start = static_cast<std::uint32_t>(floor_char_boundary(text, r.start));
    r.end = static_cast<std::uint32_t>(floor_char_boundary(text, r.end));
    return r;
  }

  // ---- blocks ----

  ByteRange reported_range(cmark_node* node) const {
    return {lines.at(cmark_node_get_start_line(node), cmark_node_get_start_column(node), false),
            lines.at(cmark_node_get_end_line(node), cmark_node_get_end_column(node), true)};
  }

  static bool is_setext(cmark_node* heading) {
    return cmark_node_get_start_line(heading) != cmark_node_get_end_line(heading);
  }

  ByteRange block_range(cmark_node* node, cmark_node_type type) {
    ByteRange r = reported_range(node);
    if (type == CMARK_NODE_PARAGRAPH || (type == CMARK_NODE_HEADING && is_setext(node))) {
      // Starts at its content: lines of link reference definitions before it belong to none.
      if (!content_lines.empty()) r.start = std::min(source_of(0), r.end);
    } else if (type == CMARK_NODE_HEADING) {
      // An ATX heading is its whole line, closing number signs included.
      r.end = std::max(r.start, lines.end(cmark_node_get_start_line(node)));
    }
    return r;
  }

  // ---- the content map of a paragraph or heading ----

  void map_content(cmark_node* block, bool atx) {
    content = view(cmark_node_get_string_content(block));
    content_lines.clear();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    for (std::size_t b = 0; b < content.size();) {
      std::size_t e = content.find('\n', b);
      if (e == std::string_view::npos) e = content.size();
      pieces.emplace_back(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e));
      b = e + 1;
    }
    const int start_line = cmark_node_get_start_line(block);
    const std::uint32_t block_start = lines.at(start_line, cmark_node_get_start_column(block), false);
    first_line = start_line;
    if (atx) {
      // The content follows the number signs and the blanks after them.
      std::uint32_t s = block_start;
      const std::uint32_t line_end = lines.end(start_line);
      while (s < line_end && fed[s] == '#') ++s;
      while (s < line_end && (fed[s] == ' ' || fed[s] == '\t')) ++s;
      block_offset = s - lines.start(start_line);
      for (const auto& [b, e] : pieces) content_lines.push_back({b, e, s, 0});
      return;
    }
    block_offset = block_start - lines.start(start_line);
    // The content is the block's last lines (a setext heading's underline is not content).
    const int last = cmark_node_get_end_line(block) - (cmark_node_get_type(block) == CMARK_NODE_HEADING ? 1 : 0);
    int line = std::max(start_line, last - static_cast<int>(pieces.size()) + 1);
    for (const auto& [b, e] : pieces) {
      content_lines.push_back(align_line(b, e, line));
      ++line;
    }
  }

  ContentLine align_line(std::uint32_t b, std::uint32_t e, int line) const {
    const std::uint32_t ls = lines.start(line), le = lines.end(line);
    std::uint32_t i = e, j = le;
    while (i > b && j > ls && content[i - 1] == fed[j - 1]) --i, --j;
    if (i == b) return {b, e, j, 0};
    const bool spaces = std::all_of(content.begin() + b, content.begin() + i, [](char c) { return c == ' '; });
    if (spaces && j > ls && fed[j - 1] == '\t') return {b, e, j - 1, i - b};
    // Not this line after all: keep the content's end on the line's end.
    return {b, e, static_cast<std::uint32_t>(std::max<Offset>(ls, Offset{le} - (e - b))), 0};
  }

  // Where a content offset lies in the fed text.
  std::uint32_t source_of(Offset p) const {
    p = std::clamp<Offset>(p, 0, static_cast<Offset>(content.size()));
    auto it = std::upper_bound(content_lines.begin(), content_lines.end(), p,
                               [](Offset v, const ContentLine& l) { return v < l.content_begin; });
    if (it == content_lines.begin()) return content_lines.empty() ? 0 : content_lines.front().source_begin;
    const ContentLine& l = *(it - 1);
    const Offset rel = std::min<Offset>(p - l.content_begin, l.content_end - l.content_begin);
    if (l.expansion == 0) return static_cast<std::uint32_t>(l.source_begin + rel);
    if (rel < l.expansion) return l.source_begin;
    return static_cast<std::uint32_t>(l.source_begin + 1 + (rel - l.expansion));
  }

  // ---- inline measurement ----

  Offset clamp_content(Offset p) const { return std::clamp<Offset>(p, 0, static_cast<Offset>(content.size())); }

  // A content offset from one of cmark's inline line and column pairs. Columns are counted from
  // the start of the inline line cmark was on (which only soft and hard breaks of the spaces
  // kind advance) plus the block's offset.
  Offset content_at(int line, int column) const {
    const Offset index = std::clamp<Offset>(line - first_line, 0, static_cast<Offset>(bases.size()) - 1);
    return clamp_content(bases[static_cast<std::size_t>(index)] + column - 1 - block_offset);
  }

  Offset line_feed_at_or_after(Offset p) const {
    const std::size_t nl = content.find('\n', static_cast<std::size_t>(clamp_content(p)));
    return nl == std::string_view::npos ? static_cast<Offset>(content.size()) : static_cast<Offset>(nl);
  }

  char content_char(Offset p) const {
    return p >= 0 && p < static_cast<Offset>(content.size()) ? content[static_cast<std::size_t>(p)] : '\0';
  }

  struct Measure {
    Offset cursor = 0;       // end of what the nodes so far cover
    Offset floor = 0;        // the same without text, whose reported ends can run long
    Offset last_text = -1;   // a text just before the node being entered, in the same parent
  };

  void set_start(Measure& m, std::size_t index, Offset start) {
    // A text's end from cmark may reach into the node after it.
    if (m.last_text >= 0) {
      ByteRange& t = inline_ranges[static_cast<std::size_t>(m.last_text)];
      if (t.end > start) t.end = static_cast<std::uint32_t>(std::max<Offset>(t.start, start));
    }
    m.last_text = -1;
    inline_ranges[index].start = static_cast<std::uint32_t>(start);
    inline_ranges[index].end = static_cast<std::uint32_t>(start);
  }

  // Adds `node`'s widths and those of its first (or last) children that share its delimiter
  // run: cmark gives nested emphasis of one run ("***a***") the run's whole extent.
  static Offset shared_run_width(cmark_node* node, bool at_start) {
    const int line = at_start ? cmark_node_get_start_line(node) : cmark_node_get_end_line(node);
    const int column = at_start ? cmark_node_get_start_column(node) : cmark_node_get_end_column(node);
    Offset width = 0;
    for (cmark_node* n = node; n != nullptr && is_emphasis_like(n);
         n = at_start ? cmark_node_first_child(n) : cmark_node_last_child(n)) {
      const int l = at_start ? cmark_node_get_start_line(n) : cmark_node_get_end_line(n);
      const int c = at_start ? cmark_node_get_start_column(n) : cmark_node_get_end_column(n);
      if (l != line || c != column) break;
      width += delimiter_width(n);
    }
    return width;
  }

  bool is_autolink(cmark_node* link) const {
    cmark_node* child = cmark_node_first_child(link);
    if (child == nullptr || cmark_node_get_type(child) != CMARK_NODE_TEXT) return false;
    const Offset s = content_at(cmark_node_get_start_line(child), cmark_node_get_start_column(child));
    return content_char(s - 1) == '<';
  }

  void enter_inline(Measure& m, cmark_node* node, std::size_t index) {
    const cmark_node_type type = cmark_node_get_type(node);
    const int sl = cmark_node_get_start_line(node), sc = cmark_node_get_start_column(node);
    const int el = cmark_node_get_end_line(node), ec = cmark_node_get_end_column(node);
    ByteRange& r = inline_ranges[index];
    switch (type) {
      case CMARK_NODE_TEXT: {
        const Offset s = std::max(m.floor, sc > 0 ? content_at(sl, sc) : m.cursor);
        const Offset line_end = line_feed_at_or_after(s);
        Offset e = ec > 0 ? content_at(el, ec) + 1 : -1;
        if (e < s || e > line_end) e = line_end;  // merged text can carry a stale end
        set_start(m, index, s);
        r.end = static_cast<std::uint32_t>(e);
        m.cursor = std::max(m.cursor, e);
        m.last_text = static_cast<Offset>(index);
        return;
      }
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: {
        // No position of its own: from what came before to the next line's content.
        const Offset nl = line_feed_at_or_after(m.cursor);
        const bool backslash = type == CMARK_NODE_LINEBREAK && content_char(nl - 1) == '\\';
        Offset after = std::min<Offset>(nl + 1, static_cast<Offset>(content.size()));
        while (content_char(after) == ' ' || content_char(after) == '\t') ++after;
        set_start(m, index, m.cursor);
        r.end = static_cast<std::uint32_t>(after);
        // A backslash break does not advance cmark's inline line; text after it stays counted
        // from the line before.
        if (!backslash) bases.push_back(static_cast<std::uint32_t>(std::min<Offset>(nl + 1, content.size())));
        m.cursor = m.floor = after;
        return;
      }
      case CMARK_NODE_CODE: {
        // Reported over its content alone; the backtick runs on either side belong to it.
        Offset s = content_at(sl, sc), e = std::max(s, content_at(sl, ec) + 1);
        Offset ticks = 0;
        while (content_char(e + ticks) == '`') ++ticks;
        bool opened = s >= ticks;
        for (Offset i = 1; opened && i <= ticks; ++i) opened = content_char(s - i) == '`';
        if (opened) s -= ticks, e += ticks;
        s = std::max(s, m.floor);
        e = std::max(s, e);
        set_start(m, index, s);
        r.end = static_cast<std::uint32_t>(e);
        m.cursor = m.floor = e;
        return;
      }
      case CMARK_NODE_HTML_INLINE: {
        const Offset s = std::max(m.floor, content_at(sl, sc));
        const Offset e = std::max(s, content_at(sl, ec) + 1);
        set_start(m, index, s);
        r.end = static_cast<std::uint32_t>(e);
        m.cursor = m.floor = e;
        return;
      }
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE: {
        Offset s;
        if (type == CMARK_NODE_LINK && is_autolink(node)) {
          cmark_node* child = cmark_node_first_child(node);
          s = content_at(cmark_node_get_start_line(child), cmark_node_get_start_column(child)) - 1;
        } else {
          // Reported on its closing line with its opening column: the opening bracket lies on
          // the inline line the walk is on now.
          s = clamp_content(bases.back() + sc - 1 - block_offset);
        }
        s = std::max(s, m.floor);
        set_start(m, index, s);
        m.cursor = m.floor = std::min<Offset>(s + (type == CMARK_NODE_IMAGE ? 2 : 1), static_cast<Offset>(content.size()));
        return;
      }
      default: {
        Offset s = std::max(m.floor, content_at(sl, sc));
        if (is_emphasis_like(node)) {
          const char c = content_char(s);
          if (c == '*' || c == '_') {
            Offset run_end = s;
            while (content_char(run_end) == c) ++run_end;
            s = std::max(s, run_end - shared_run_width(node, true));
          }
        }
        set_start(m, index, s);
        m.cursor = m.floor = std::min<Offset>(s + std::max<Offset>(delimiter_width(node), is_strikethrough(node) ? 1 : 0),
                                              static_cast<Offset>(content.size()));
        return;
      }
    }
  }

  void exit_inline(Measure& m, cmark_node* node, std::size_t index) {
    const cmark_node_type type = cmark_node_get_type(node);
    const int el = cmark_node_get_end_line(node), ec = cmark_node_get_end_column(node);
    ByteRange& r = inline_ranges[index];
    Offset e;
    if (type == CMARK_NODE_LINK && content_char(r.start) == '<') {
      e = content_char(m.cursor) == '>' ? m.cursor + 1 : m.cursor;
    } else {
      e = content_at(el, ec) + 1;
      if (is_emphasis_like(node)) {
        const char c = content_char(e - 1);
        if (c == '*' || c == '_') {
          Offset run_start = e;
          while (run_start > 0 && content_char(run_start - 1) == c) --run_start;
          e = std::min(e, run_start + shared_run_width(node, false));
        }
        // The last child's text may run into the closing delimiter.
        if (m.last_text >= 0) {
          ByteRange& t = inline_ranges[static_cast<std::size_t>(m.last_text)];
          const Offset inner = e - delimiter_width(node);
          if (t.end > inner) t.end = static_cast<std::uint32_t>(std::max<Offset>(t.start, inner));
        }
      }
    }
    e = std::max<Offset>(e, std::max<Offset>(m.floor, r.start));
    r.end = static_cast<std::uint32_t>(clamp_content(e));
    m.cursor = m.floor = r.end;
    m.last_text = -1;
  }

  // Measures every inline node of a paragraph or heading, in the order the walk meets them.
  void measure_inlines(cmark_node* block, bool atx) {
    inline_ranges.clear();
    next_inline = 0;
    map_content(block, atx);
    bases.assign(1, 0);
    Measure m;
    struct Frame {
      cmark_node* node;
      std::size_t index;
    };
    std::vector<Frame> stack;
    for (cmark_node* node = cmark_node_first_child(block); node != nullptr;) {
      const std::size_t index = inline_ranges.size();
      inline_ranges.push_back({});
      enter_inline(m, node, index);
      if (cmark_node* child = cmark_node_first_child(node)) {
        stack.push_back({node, index});
        node = child;
        continue;
      }
      if (!is_leaf(cmark_node_get_type(node))) exit_inline(m, node, index);  // "[](x)"
      while (node != nullptr) {
        if (cmark_node* next = cmark_node_next(node)) {
          node = next;
          break;
        }
        if (stack.empty()) {
          node = nullptr;
          break;
        }
        node = stack.back().node;
        exit_inline(m, node, stack.back().index);
        stack.pop_back();
      }
    }
    for (ByteRange& r : inline_ranges) {
      r.start = source_of(r.start);
      r.end = std::max(r.start, source_of(r.end));
    }
  }

  // ---- the walk ----

  static bool is_inline(cmark_node_type type) { return (type & CMARK_NODE_TYPE_INLINE) == CMARK_NODE_TYPE_INLINE; }

  static bool is_leaf(cmark_node_type type) {
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_CODE_BLOCK:
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_THEMATIC_BREAK:
        return true;
      default:
        return false;
    }
  }

  static bool tag_of(cmark_node* node, cmark_node_type type, EventTag& tag) {
    switch (type) {
      case CMARK_NODE_PARAGRAPH: tag = EventTag::paragraph; return true;
      case CMARK_NODE_HEADING: tag = EventTag::heading; return true;
      case CMARK_NODE_BLOCK_QUOTE: tag = EventTag::block_quote; return true;
      case CMARK_NODE_LIST: tag = EventTag::list; return true;
      case CMARK_NODE_ITEM: tag = EventTag::item; return true;
      case CMARK_NODE_CODE_BLOCK: tag = EventTag::code_block; return true;
      case CMARK_NODE_HTML_BLOCK: tag = EventTag::html_block; return true;
      case CMARK_NODE_THEMATIC_BREAK: tag = EventTag::thematic_break; return true;
      case CMARK_NODE_TEXT: tag = EventTag::text; return true;
      case CMARK_NODE_SOFTBREAK: tag = EventTag::soft_break; return true;
      case CMARK_NODE_LINEBREAK: tag = EventTag::hard_break; return true;
      case CMARK_NODE_CODE: tag = EventTag::code; return true;
      case CMARK_NODE_HTML_INLINE: tag = EventTag::html_inline; return true;
      case CMARK_NODE_EMPH: tag = EventTag::emphasis; return true;
      case CMARK_NODE_STRONG: tag = EventTag::strong; return true;
      case CMARK_NODE_LINK: tag = EventTag::link; return true;
      case CMARK_NODE_IMAGE: tag = EventTag::image; return true;
      default:
        if (is_strikethrough(node)) {
          tag = EventTag::strikethrough;
          return true;
        }
        return false;  // nothing else is switched on
    }
  }

  const Event* next() {
    for (;;) {
      const cmark_event_type ev = cmark_iter_next(iter.get());
      if (ev == CMARK_EVENT_DONE || ev == CMARK_EVENT_NONE) return nullptr;
      cmark_node* node = cmark_iter_get_node(iter.get());
      const cmark_node_type type = cmark_node_get_type(node);
      if (type == CMARK_NODE_DOCUMENT) continue;
      EventTag tag;
      const bool known = tag_of(node, type, tag);
      event.node_ = node;
      event.tag = tag;
      if (ev == CMARK_EVENT_EXIT) {
        if (open.empty()) continue;
        const Open closed = open.back();
        open.pop_back();
        if (closed.hidden || !known) continue;
        event.phase = EventPhase::exit;
        event.range = closed.range;
        return &event;
      }
      ByteRange fed_range;
      if (is_inline(type)) {
        fed_range = next_inline < inline_ranges.size() ? inline_ranges[next_inline++] : ByteRange{};
      } else {
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
          measure_inlines(node, type == CMARK_NODE_HEADING && !is_setext(node));
        }
        fed_range = block_range(node, type);
      }
      const ByteRange range = place(fed_range);
      if (!is_leaf(type)) {
        const bool hidden = !known || (type == CMARK_NODE_PARAGRAPH && event.in_tight_list());
        open.push_back({range, hidden});
        if (hidden) continue;
        event.phase = EventPhase::enter;
      } else {
        if (!known) continue;
        event.phase = EventPhase::leaf;
      }
      event.range = range;
      return &event;
    }
  }
};

MarkdownEvents::MarkdownEvents(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
MarkdownEvents::~MarkdownEvents() = default;
const Event* MarkdownEvents::next() { return impl_->next(); }

std::uint64_t inline_html_scan_cost(std::string_view text) {
  const std::size_t n = text.size();
  // The start of the first blank line after `from` (or the end), found forward only: the
  // openers come in order, so the whole count stays one pass.
  std::size_t blank = 0, blank_from = 0;
  bool blank_known = false;
  auto next_blank_line = [&](std::size_t from) {
    if (blank_known && blank > from) return blank;
    std::size_t p = std::max(from, blank_from);
    for (;;) {
      const std::size_t nl = text.find_first_of("\r\n", p);
      if (nl == std::string_view::npos) {
        blank = n;
        break;
      }
      std::size_t line = nl + 1;
      if (text[nl] == '\r' && line < n && text[line] == '\n') ++line;
      std::size_t q = line;
      while (q < n && (text[q] == ' ' || text[q] == '\t')) ++q;
      if (q == n || text[q] == '\n' || text[q] == '\r') {
        blank = line;
        break;
      }
      p = line;
    }
    blank_from = blank;
    blank_known = true;
    return blank;
  };
  // The next occurrence of each closer at or after a position, also found forward only.
  struct Closer {
    std::string_view text;
    std::size_t found = 0;
    bool known = false;
  };
  Closer closers[3] = {{"?>"}, {"]]>"}, {">"}};
  auto next_closer = [&](Closer& c, std::size_t from) {
    if (!c.known || (c.found != std::string_view::npos && c.found < from)) {
      c.found = text.find(c.text, from);
      c.known = true;
    }
    return c.found;
  };

  std::uint64_t cost = 0;
  std::size_t skip_until = 0;
  for (std::size_t i = text.find('<'); i != std::string_view::npos && i + 1 < n; i = text.find('<', i + 1)) {
    if (i < skip_until) continue;
    Closer* closer;
    std::size_t body;
    if (text[i + 1] == '?') {
      closer = &closers[0];
      body = i + 2;
    } else if (text.substr(i, 9) == "<![CDATA[") {
      closer = &closers[1];
      body = i + 9;
    } else if (text[i + 1] == '!' && i + 2 < n && ((text[i + 2] | 0x20) >= 'a' && (text[i + 2] | 0x20) <= 'z')) {
      closer = &closers[2];
      body = i + 2;
    } else {
      continue;
    }
    const std::size_t boundary = next_blank_line(i);
    const std::size_t close = next_closer(*closer, body);
    if (close != std::string_view::npos && close < boundary) {
      skip_until = close + closer->text.size();
      cost += skip_until - i;
    } else {
      cost += boundary - i;
    }
  }
  return cost;
}

}  // namespace markdown
