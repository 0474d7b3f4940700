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


// Never a null data pointer: the memchr and memcmp calls below may not be handed one.
std::string_view view(const char* s) { return s == nullptr ? std::string_view("") : std::string_view(s); }

// Everything cmark allocates for one note comes from one arena and goes with it: cmark's own
// frees, thousands per note, cost more than its parsing. cmark's allocator interface carries no
// context, so the arena in use is the calling thread's current one, set around every call into
// cmark that may allocate.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { release(); }

  // Gives every block back for the calling thread's next note.
  void release() {
    for (const Block& b : blocks_) spare().give_back(b);
    blocks_.clear();
    cursor_ = limit_ = last_ = nullptr;
    next_block_ = kFirstBlock;
  }

  void* allocate(std::size_t n) {
    const std::size_t total = round_up(n) + kHeader;
    if (static_cast<std::size_t>(limit_ - cursor_) < total) new_block(total);
    char* p = cursor_ + kHeader;
    size_of(p) = n;
    cursor_ += total;
    last_ = p;
    return p;
  }

  void* reallocate(void* old, std::size_t n) {
    if (old == nullptr) return allocate(n);
    char* p = static_cast<char*>(old);
    const std::size_t had = size_of(p);
    if (n <= had) return p;
    // The newest allocation grows where it is (cmark's buffers grow by doubling).
    if (p == last_ && static_cast<std::size_t>(limit_ - p) >= round_up(n)) {
      cursor_ = p + round_up(n);
      size_of(p) = n;
      return p;
    }
    void* q = allocate(n);
    std::memcpy(q, p, had);
    return q;
  }

  static Arena*& current() {
    thread_local Arena* arena = nullptr;
    return arena;
  }

  static cmark_mem* allocator() {
    static cmark_mem mem{
        [](std::size_t count, std::size_t size) -> void* {
          if (size != 0 && count > SIZE_MAX / size) std::abort();
          void* p = current()->allocate(count * size);
          std::memset(p, 0, count * size);
          return p;
        },
        [](void* p, std::size_t size) -> void* { return current()->reallocate(p, size); },
        [](void*) {},
    };
    return &mem;
  }

 private:
  static constexpr std::size_t kHeader = 16;
  static std::size_t round_up(std::size_t n) { return (n + 15) & ~std::size_t{15}; }
  static std::size_t& size_of(char* p) { return *reinterpret_cast<std::size_t*>(p - kHeader); }

  struct Block {
    char* data;
    std::size_t size;
  };

  // Blocks of finished notes kept for the calling thread's next one, up to kSpareBytes: fresh
  // memory would cost a page fault for every 4 KiB of it, note after note.
  class Spare {
   public:
    static constexpr std::size_t kSpareBytes = std::size_t{4} << 20;
    ~Spare() {
      for (const Block& b : blocks_) std::free(b.data);
    }
    Block take(std::size_t at_least) {
      for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].size >= at_least) {
          const Block b = blocks_[i];
          blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
          bytes_ -= b.size;
          return b;
        }
      }
      char* data = static_cast<char*>(std::malloc(at_least));
      if (data == nullptr) std::abort();  // as cmark's own allocator does
      return {data, at_least};
    }
    void give_back(const Block& b) {
      if (bytes_ + b.size > kSpareBytes) {
        std::free(b.data);
        return;
      }
      blocks_.push_back(b);
      bytes_ += b.size;
    }

   private:
    std::vector<Block> blocks_;
    std::size_t bytes_ = 0;
  };
  static Spare& spare() {
    thread_local Spare pool;
    return pool;
  }

  void new_block(std::size_t at_least) {
    const Block block = spare().take(std::max(next_block_, at_least));
    blocks_.push_back(block);
    cursor_ = block.data;
    limit_ = cursor_ + block.size;
    next_block_ = std::min<std::size_t>(next_block_ * 2, std::size_t{8} << 20);
  }

  std::vector<Block> blocks_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  char* last_ = nullptr;
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
  std::size_t next_block_ = kFirstBlock;
};

// Makes `arena` the calling thread's current one for a call into cmark.
class ArenaScope {
 public:
  explicit ArenaScope(Arena* arena) : previous_(Arena::current()) { Arena::current() = arena; }
  ~ArenaScope() { Arena::current() = previous_; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  Arena* previous_;
};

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

  void build(std::string_view text) {
    starts.clear();
    ends.clear();
    // cmark skips a byte order mark at the very start; its columns count from after it.
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    starts.reserve(text.size() / 32 + 2);
    ends.reserve(text.size() / 32 + 2);
    starts.push_back(static_cast<std::uint32_t>(i));
    const bool has_cr = std::memchr(text.data(), '\r', text.size()) != nullptr;
    for (;;) {
      const char* p = static_cast<const char*>(
          std::memchr(text.data() + i, has_cr ? '\r' : '\n', text.size() - i));
      std::size_t e = p == nullptr ? text.size() : static_cast<std::size_t>(p - text.data());
      if (has_cr) {  // the first of '\r' and '\n'
        const char* n = static_cast<const char*>(std::memchr(text.data() + i, '\n', e - i));
        if (n != nullptr) e = static_cast<std::size_t>(n - text.data());
      }
      if (e == text.size()) break;
      ends.push_back(static_cast<std::uint32_t>(e));
      i = e + (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? 2 : 1);
      starts.push_back(static_cast<std::uint32_t>(i));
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

// cmark turns a node's text into a C string on first use, in the note's arena.
std::string_view Event::literal() const {
  ArenaScope scope(static_cast<Arena*>(arena_));
  return view(cmark_node_get_literal(node_of(node_)));
}
std::string_view Event::url() const {
  ArenaScope scope(static_cast<Arena*>(arena_));
  return view(cmark_node_get_url(node_of(node_)));
}
std::string_view Event::title() const {
  ArenaScope scope(static_cast<Arena*>(arena_));
  return view(cmark_node_get_title(node_of(node_)));
}
std::string_view Event::info() const {
  ArenaScope scope(static_cast<Arena*>(arena_));
  return view(cmark_node_get_fence_info(node_of(node_)));
}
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
  // The tree and the iterator live in the arena and go with it; cmark's frees would do nothing.
  Arena arena;
  cmark_node* document = nullptr;
  cmark_iter* iter = nullptr;

  struct Open {
    ByteRange range;
    bool hidden;
  };
  std::vector<Open> open;
  Event event;

  // The inline nodes of the current paragraph or heading in walk order, with their ranges:
  // measured first, then handed out one by one before the walk goes on after the block.
  struct InlineStep {
    cmark_node* node;
    cmark_node_type type;
    EventPhase phase;
    std::uint32_t range;  // index in inline_ranges
  };
  std::vector<ByteRange> inline_ranges;
  std::vector<InlineStep> inline_steps;
  std::size_t next_step = 0;
  cmark_node* inline_block = nullptr;  // while its inline nodes are handed out

  // Working state of one block's inline measurement.
  std::string_view content;
  std::vector<ContentLine> content_lines;
  std::vector<std::uint32_t> bases;  // content offset where each of cmark's inline lines begins
  int first_line = 1;                // cmark's number of the block's first inline line
  Offset block_offset = 0;           // columns cmark adds to every inline column of the block
  int setext_underline = 0;          // a setext heading's underline line

  // Parses a note. An Impl is kept per thread between notes, so that its working lists keep
  // their room.
  void start(std::string_view note) {
    if (note.data() == nullptr) note = "";
    text = fed = note;
    prepare(note);
    lines.build(fed);
    open.clear();
    inline_ranges.clear();
    inline_steps.clear();
    next_step = 0;
    inline_block = nullptr;
    cmark_syntax_extension* strikethrough = strikethrough_extension();  // registered outside the arena
    ArenaScope scope(&arena);
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, Arena::allocator());
    cmark_parser_attach_syntax_extension(parser, strikethrough);
    cmark_parser_feed(parser, fed.data(), fed.size());
    document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    iter = cmark_iter_new(document);
    event.arena_ = &arena;
  }

  void finish() {
    document = nullptr;
    iter = nullptr;
    arena.release();
    fed_storage.clear();
    nuls.clear();
  }

  // Room its lists hold on to; an Impl that grew large on a long note is not kept.
  std::size_t retained_bytes() const {
    return fed_storage.capacity() + 4 * (nuls.capacity() + lines.starts.capacity() + lines.ends.capacity() +
                                         bases.capacity()) +
           sizeof(Open) * open.capacity() + sizeof(ByteRange) * inline_ranges.capacity() +
           sizeof(InlineStep) * inline_steps.capacity() + sizeof(ContentLine) * content_lines.capacity() +
           sizeof(Frame) * frames.capacity();
  }

  // Turns NULs into U+FFFD as cmark would, but before it, so that its columns count in one text.
  void prepare(std::string_view note) {
    if (std::memchr(note.data(), 0, note.size()) == nullptr) return;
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
    }
    if (type == CMARK_NODE_HEADING && is_setext(node)) {
      r.end = std::max(r.start, lines.end(setext_underline));  // through its underline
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
      content_lines.push_back({0, static_cast<std::uint32_t>(content.size()), s, 0});
      return;
    }
    block_offset = block_start - lines.start(start_line);
    std::size_t count = 0;
    for (std::size_t b = 0; b < content.size(); ++count) {
      const void* nl = std::memchr(content.data() + b, '\n', content.size() - b);
      b = nl == nullptr ? content.size() : static_cast<std::size_t>(static_cast<const char*>(nl) - content.data()) + 1;
    }
    // The content is the block's last lines. A setext heading's underline is not content, and
    // when a later line closed the heading cmark reports that line as its end.
    int last = cmark_node_get_end_line(block);
    if (cmark_node_get_type(block) == CMARK_NODE_HEADING) {
      --last;
      std::size_t b = content.size();
      while (b > 0 && content[b - 1] == '\n') --b;
      const std::size_t begin = content.rfind('\n', b == 0 ? 0 : b - 1);
      const std::size_t lb = begin == std::string_view::npos ? 0 : begin + 1;
      if (last - 1 >= start_line && !ends_line(lb, b, last) && ends_line(lb, b, last - 1)) --last;
      setext_underline = last + 1;
    }
    int line = std::max(start_line, last - static_cast<int>(count) + 1);
    for (std::size_t b = 0; b < content.size(); ++line) {
      const void* nl = std::memchr(content.data() + b, '\n', content.size() - b);
      const std::size_t e =
          nl == nullptr ? content.size() : static_cast<std::size_t>(static_cast<const char*>(nl) - content.data());
      content_lines.push_back(align_line(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e), line));
      b = e + 1;
    }
  }

  // Whether content [b, e) is the end of the text's line `line`.
  bool ends_line(std::size_t b, std::size_t e, int line) const {
    const std::uint32_t ls = lines.start(line), le = lines.end(line);
    return e - b <= le - ls && std::memcmp(content.data() + b, fed.data() + le - (e - b), e - b) == 0;
  }

  ContentLine align_line(std::uint32_t b, std::uint32_t e, int line) const {
    const std::uint32_t ls = lines.start(line), le = lines.end(line);
    if (e - b <= le - ls && std::memcmp(content.data() + b, fed.data() + le - (e - b), e - b) == 0) {
      return {b, e, le - (e - b), 0};
    }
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
    if (content_lines.size() == 1 && content_lines[0].expansion == 0) {
      const ContentLine& l = content_lines[0];
      return static_cast<std::uint32_t>(l.source_begin + std::min<Offset>(p, l.content_end));
    }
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

  // The end of the content line holding p, from the content map: a text node's end is never
  // past it, and searching for it would cost a pass over the rest of a long line per node.
  Offset line_end_at(Offset p) const {
    if (content_lines.empty()) return 0;
    auto it = std::upper_bound(content_lines.begin(), content_lines.end(), p,
                               [](Offset v, const ContentLine& l) { return v < l.content_begin; });
    return (it == content_lines.begin() ? content_lines.front() : *(it - 1)).content_end;
  }

  Offset line_feed_at_or_after(Offset p) const {
    const std::size_t nl = content.find('\n', static_cast<std::size_t>(clamp_content(p)));
    return nl == std::string_view::npos ? static_cast<Offset>(content.size()) : static_cast<Offset>(nl);
  }

  char content_char(Offset p) const {
    return p >= 0 && p < static_cast<Offset>(content.size()) ? content[static_cast<std::size_t>(p)] : '\0';
  }

  struct Frame {
    cmark_node* node;
    std::size_t index;
  };
  std::vector<Frame> frames;  // open inline containers while measuring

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

  void enter_inline(Measure& m, cmark_node* node, cmark_node_type type, std::size_t index) {
    ByteRange& r = inline_ranges[index];
    if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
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
    const int sl = cmark_node_get_start_line(node), sc = cmark_node_get_start_column(node);
    switch (type) {
      case CMARK_NODE_TEXT: {
        const int el = cmark_node_get_end_line(node), ec = cmark_node_get_end_column(node);
        const Offset s = std::max(m.floor, sc > 0 ? content_at(sl, sc) : m.cursor);
        const Offset line_end = std::max(s, line_end_at(s));
        Offset e = ec > 0 ? content_at(el, ec) + 1 : -1;
        if (e < s || e > line_end) e = line_end;  // merged text can carry a stale end
        set_start(m, index, s);
        r.end = static_cast<std::uint32_t>(e);
        m.cursor = std::max(m.cursor, e);
        m.last_text = static_cast<Offset>(index);
        return;
      }
      case CMARK_NODE_CODE: {
        // Reported over its content alone; the backtick runs on either side belong to it.
        const int ec = cmark_node_get_end_column(node);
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
        const int ec = cmark_node_get_end_column(node);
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
    inline_steps.clear();
    next_step = 0;
    map_content(block, atx);
    bases.assign(1, 0);
    Measure m;
    std::vector<Frame>& stack = frames;
    stack.clear();
    for (cmark_node* node = cmark_node_first_child(block); node != nullptr;) {
      const std::size_t index = inline_ranges.size();
      inline_ranges.push_back({});
      const cmark_node_type type = cmark_node_get_type(node);
      enter_inline(m, node, type, index);
      const auto range = static_cast<std::uint32_t>(index);
      if (is_leaf(type)) {
        inline_steps.push_back({node, type, EventPhase::leaf, range});
      } else if (cmark_node* child = cmark_node_first_child(node)) {
        inline_steps.push_back({node, type, EventPhase::enter, range});
        stack.push_back({node, index});
        node = child;
        continue;
      } else {  // "[](x)"
        exit_inline(m, node, index);
        inline_steps.push_back({node, type, EventPhase::enter, range});
        inline_steps.push_back({node, type, EventPhase::exit, range});
      }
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
        inline_steps.push_back(
            {node, cmark_node_get_type(node), EventPhase::exit, static_cast<std::uint32_t>(stack.back().index)});
        stack.pop_back();
      }
    }
    for (ByteRange& r : inline_ranges) {
      r.start = source_of(r.start);
      r.end = std::max(r.start, source_of(r.end));
    }
  }

  // ---- the walk ----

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

  // Hands out an event of `node`; false for one the consumers do not see.
  bool emit(cmark_node* node, cmark_node_type type, EventPhase phase, ByteRange fed_range) {
    EventTag tag = EventTag::text;
    const bool known = tag_of(node, type, tag);
    event.node_ = node;
    event.tag = tag;
    if (phase == EventPhase::exit) {
      if (open.empty()) return false;
      const Open closed = open.back();
      open.pop_back();
      if (closed.hidden || !known) return false;
      event.phase = EventPhase::exit;
      event.range = closed.range;
      return true;
    }
    const ByteRange range = place(fed_range);
    if (phase == EventPhase::enter) {
      const bool hidden = !known || (type == CMARK_NODE_PARAGRAPH && event.in_tight_list());
      open.push_back({range, hidden});
      if (hidden) return false;
    } else if (!known) {
      return false;
    }
    event.phase = phase;
    event.range = range;
    return true;
  }

  const Event* next() {
    ArenaScope scope(&arena);
    for (;;) {
      if (inline_block != nullptr) {
        if (next_step < inline_steps.size()) {
          const InlineStep& step = inline_steps[next_step++];
          if (emit(step.node, step.type, step.phase, inline_ranges[step.range])) return &event;
          continue;
        }
        // The block's end; the walk goes on after it.
        cmark_node* block = inline_block;
        inline_block = nullptr;
        cmark_iter_reset(iter, block, CMARK_EVENT_EXIT);
        if (emit(block, cmark_node_get_type(block), EventPhase::exit, {})) return &event;
        continue;
      }
      const cmark_event_type ev = cmark_iter_next(iter);
      if (ev == CMARK_EVENT_DONE || ev == CMARK_EVENT_NONE) return nullptr;
      cmark_node* node = cmark_iter_get_node(iter);
      const cmark_node_type type = cmark_node_get_type(node);
      if (type == CMARK_NODE_DOCUMENT) continue;
      if (ev == CMARK_EVENT_EXIT) {
        if (emit(node, type, EventPhase::exit, {})) return &event;
        continue;
      }
      if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
        measure_inlines(node, type == CMARK_NODE_HEADING && !is_setext(node));
        inline_block = node;
      }
      if (emit(node, type, is_leaf(type) ? EventPhase::leaf : EventPhase::enter, block_range(node, type))) return &event;
    }
  }
};

namespace {

// The calling thread's Impl between notes (none while one is in use).
std::unique_ptr<MarkdownEvents::Impl>& spare_impl() {
  thread_local std::unique_ptr<MarkdownEvents::Impl> impl;
  return impl;
}

}  // namespace

MarkdownEvents::MarkdownEvents(std::string_view text) {
  impl_ = spare_impl() ? std::move(spare_impl()) : std::make_unique<Impl>();
  impl_->start(text);
}

MarkdownEvents::~MarkdownEvents() {
  impl_->finish();
  constexpr std::size_t kKeep = std::size_t{1} << 20;
  if (!spare_impl() && impl_->retained_bytes() <= kKeep) spare_impl() = std::move(impl_);
}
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
