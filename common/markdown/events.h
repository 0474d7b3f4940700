#pragma once

// The one walk over cmark-gfm's tree that the document parser and the editor spans share: each
// node's start and end (ENTER and EXIT; leaves come once) with the byte range of the note it
// covers.
//
// cmark-gfm's own inline positions cannot be used as they come: they are line and column pairs
// counted inside the text the inline parser saw (container prefixes and indentation removed),
// with columns of later lines counted from the first line's offset, links placed on their
// closing line, autolinks without the block's offset, code spans without their backticks, nested
// emphasis sharing one delimiter run, merged text with stale ends, breaks without any position,
// and a NUL byte turning into three. So each paragraph and heading gets a map from the content
// cmark parsed back to the note, inline columns are read the way cmark wrote them, and every
// range is clamped into its parent and onto character starts: no figure of cmark's can index
// outside the text.

#include <cstdint>
#include <memory>
#include <string_view>

namespace markdown {

struct ByteRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class EventTag : std::uint8_t {
  paragraph,
  heading,
  block_quote,
  list,
  item,
  code_block,
  html_block,
  thematic_break,
  text,
  soft_break,
  hard_break,
  code,
  html_inline,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
};

// `enter` and `exit` for nodes that hold others (an exit carries its enter's range); `leaf`,
// once, for text, breaks, code spans, HTML, code blocks and thematic breaks.
enum class EventPhase : std::uint8_t { enter, exit, leaf };

class Event {
 public:
  EventPhase phase = EventPhase::leaf;
  EventTag tag = EventTag::text;
  ByteRange range;

  // Text, code span content, HTML, code block content (a NUL of the note reads as U+FFFD).
  std::string_view literal() const;
  // Link and image: destination (escapes and entities resolved) and title.
  std::string_view url() const;
  std::string_view title() const;
  // Code block: the info string of a fenced block; empty for an indented one.
  std::string_view info() const;
  bool fenced() const;
  int heading_level() const;
  bool ordered_list() const;
  int list_start() const;
  // A paragraph inside an item of a tight list (an event parser shows none).
  bool in_tight_list() const;

 private:
  friend class MarkdownEvents;
  void* node_ = nullptr;
  void* arena_ = nullptr;  // the arena cmark's tree lives in
};

// The events of one note, parsed with the strikethrough extension alone (no smart punctuation,
// no UTF-8 validation: the note is valid UTF-8 of at most 2^31 - 1 bytes).
class MarkdownEvents {
 public:
  explicit MarkdownEvents(std::string_view text);
  ~MarkdownEvents();
  MarkdownEvents(const MarkdownEvents&) = delete;
  MarkdownEvents& operator=(const MarkdownEvents&) = delete;

  // The next event, or null after the last; valid until the next call.
  const Event* next();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// cmark-gfm 0.29.0.gfm.6 scans each "<?", "<![CDATA[" and "<!" + letter that never closes to
// the end of its paragraph, so a note full of them costs quadratic time. This counts that
// scanning in one pass: for each opener not inside an earlier one's matched span, the bytes
// from it to its closer ("?>", "]]>", ">"), or with none to the next blank line or the end.
std::uint64_t inline_html_scan_cost(std::string_view text);

// Above this much scanning (a few tens of milliseconds of cmark's time) a note is not parsed.
inline constexpr std::uint64_t kMaxInlineHtmlScan = std::uint64_t{1} << 25;

}  // namespace markdown
