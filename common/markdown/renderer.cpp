/*
 * Turns the parse events of a note into styled spans for an editor, plus spans over the syntax
 * characters themselves. render_editor_spans applies the two cost limits, then feeds the events
 * one by one to a SpanBuilder. The builder keeps a stack of open elements: an enter event pushes
 * one with its start, and the matching exit pops it, looks for its syntax in the source bytes and
 * appends the marker spans and then the element's own. All of this works in byte offsets, which
 * finish turns into UTF-16 positions in one last pass.
 */
#include "common/markdown/renderer.h"

#include <algorithm>
#include <utility>

#include "common/markdown/document.h"
#include "common/markdown/events.h"
#include "common/markdown/utf16.h"

namespace markdown {
namespace {

using Style = MarkdownSpanStyle;

// Levels are stored in 8 bits, so a depth of 256 would wrap round to 0 and look outermost without
// the cap.
std::uint8_t capped_level(std::size_t count) { return static_cast<std::uint8_t>(std::min<std::size_t>(count, 255)); }

// The address a link span opens: a safe destination as written; a bare host name ("example.com")
// as an https address, but only when that address is safe too (a made-up
// "https://bank.example@attacker.example" would carry a user name).
std::optional<std::string> link_address(std::string_view destination) {
  MarkdownLinkClass classified = classify_link(destination);
  if (auto* safe = std::get_if<MarkdownSafeLink>(&classified)) return std::move(safe->href);
  const auto& unsafe = std::get<MarkdownUnsafeLink>(classified);
  // A fragment such as "#top" or a path such as "/docs" names no host, so a scheme put in front of
  // it would not make a meaningful address.
  if (unsafe.reason != MarkdownUnsafeLinkReason::relativeOrFragment || unsafe.raw.starts_with('#') ||
      unsafe.raw.starts_with('/')) {
    return std::nullopt;
  }
  std::string address = "https://" + unsafe.raw;
  if (!std::holds_alternative<MarkdownSafeLink>(classify_link(address))) return std::nullopt;
  return address;
}

// Builds the spans from events that must arrive properly nested, since an exit closes whatever was
// opened last. It keeps only a view of the note, so the text has to outlive it.
class SpanBuilder {
 public:
  // Positions are byte offsets until `finish`. Reserved once by the note's size (a span for
  // every 8 bytes seldom needs to grow), so that a long note's spans are not moved as they grow.
  explicit SpanBuilder(std::string_view text) : text_(text) { spans_.reserve(text.size() / 8 + 16); }

  void handle(const Event& e) {
    switch (e.phase) {
      case EventPhase::enter: enter(e); return;
      case EventPhase::exit: exit(e); return;
      case EventPhase::leaf:
        if (e.tag == EventTag::code_block) {
          // A code block comes as a single leaf event, so it is opened and closed at once. Going
          // through close gives it the same check for emptiness and the same marker step as other
          // elements.
          open(Style::codeBlock, e.range.start);
          close(e.range);
        } else if (e.tag == EventTag::code && e.range.start < e.range.end) {
          // The range was just found not to be empty, which markers needs because it reads the
          // first and the last byte.
          markers(Style::code, e.range.start, e.range.end, std::nullopt);
          spans_.push_back({e.range.start, e.range.end, Style::code, std::nullopt, std::nullopt, std::nullopt});
        }
        return;
    }
  }

  // Callable only on an rvalue, as it gives the spans away. Conversion waits until here because
  // the marker search indexes the text by byte. Inner spans stand before outer ones, so the
  // offsets looked up do not simply ascend.
  std::vector<MarkdownStyledSpan> finish() && {
    const Utf16Positions utf16(text_);
    for (MarkdownStyledSpan& s : spans_) {
      s.start = utf16(s.start);
      s.end = utf16(s.end);
    }
    return std::move(spans_);
  }

 private:
  // What is known when an element opens. The end comes from the exit event.
  struct Element {
    Style style;
    std::optional<std::uint8_t> level;
    std::optional<std::uint32_t> number;
    std::optional<std::string> url;
    std::uint32_t start;
  };
  // The number the next item will get, and whether items are numbered at all.
  struct List {
    std::uint32_t next;
    bool numbered;
  };

  void open(Style style, std::uint32_t start, std::optional<std::uint8_t> level = std::nullopt,
            std::optional<std::uint32_t> number = std::nullopt, std::optional<std::string> url = std::nullopt) {
    elements_.push_back({style, level, number, std::move(url), start});
  }

  void enter(const Event& e) {
    switch (e.tag) {
      case EventTag::heading: {
        const int level = std::clamp(e.heading_level(), 1, 6);
        // Relies on header1 to header6 being declared in a row: level 3 gives header1 + 2, which
        // is header3. The clamp above keeps the result within these six.
        open(static_cast<Style>(static_cast<int>(Style::header1) + level - 1), e.range.start,
             static_cast<std::uint8_t>(level));
        return;
      }
      case EventTag::block_quote:
        // The depth is read before it is raised, so the outermost quote gets level 0.
        open(Style::blockquote, e.range.start, capped_level(quote_depth_));
        ++quote_depth_;
        return;
      case EventTag::list:
        // A list opens no element and gets no span itself. It only supplies numbering and depth to
        // its items.
        lists_.push_back({e.ordered_list() ? static_cast<std::uint32_t>(e.list_start()) : 1u, e.ordered_list()});
        return;
      case EventTag::item: {
        // The exit of an item makes the same test, so an item skipped here does not pop an element
        // that belongs to something else.
        if (lists_.empty()) return;
        List& list = lists_.back();
        const std::uint8_t level = capped_level(lists_.size() - 1);
        if (list.numbered) {
          // Numbers count up from the list's start, whatever digits later items are written with.
          open(Style::orderedListItem, e.range.start, level, list.next);
          ++list.next;
        } else {
          open(Style::unorderedListItem, e.range.start, level);
        }
        return;
      }
      case EventTag::emphasis: open(Style::italic, e.range.start); return;
      case EventTag::strong: open(Style::bold, e.range.start); return;
      case EventTag::strikethrough: open(Style::strikethrough, e.range.start); return;
      case EventTag::link: {
        std::optional<std::string> address = link_address(e.url());
        // Recorded for refused links too. Such a link pushes no element, and without this note its
        // exit would close the element around it.
        links_.push_back(address.has_value());
        if (address) open(Style::link, e.range.start, std::nullopt, std::nullopt, std::move(address));
        return;
      }
      default: return;
    }
  }

  void exit(const Event& e) {
    switch (e.tag) {
      case EventTag::list:
        if (!lists_.empty()) lists_.pop_back();
        return;
      case EventTag::block_quote:
        if (quote_depth_ > 0) --quote_depth_;
        close(e.range);
        return;
      case EventTag::heading:
      case EventTag::item:
        // Mirrors the test in enter. It works because a list is popped only at its own exit, after
        // its items have ended.
        if (e.tag == EventTag::item && lists_.empty()) return;
        close(e.range);
        return;
      case EventTag::emphasis:
      case EventTag::strong:
      case EventTag::strikethrough:
        close(e.range);
        return;
      case EventTag::link: {
        if (links_.empty()) return;
        const bool opened = links_.back();
        links_.pop_back();
        if (opened) close(e.range);
        return;
      }
      default: return;
    }
  }

  void close(ByteRange range) {
    if (elements_.empty()) return;
    Element element = std::move(elements_.back());
    elements_.pop_back();
    // Also guards the marker code, where e - s and e - 1 would wrap round for an empty range.
    if (element.start >= range.end) return;  // empty elements produce nothing
    markers(element.style, element.start, range.end, element.number);
    spans_.push_back({element.start, range.end, element.style, element.level, element.number, std::move(element.url)});
  }

  // ---- marker spans: each element's own bytes only ----

  bool starts_with(std::uint32_t s, std::uint32_t e, std::string_view m) const {
    // The size test keeps the match inside the element, even if the note goes on with fitting
    // characters.
    return e - s >= m.size() && text_.substr(s, m.size()) == m;
  }
  bool ends_with(std::uint32_t s, std::uint32_t e, std::string_view m) const {
    // Here the size test must come first, since e - m.size() could wrap below zero.
    return e - s >= m.size() && text_.substr(e - m.size(), m.size()) == m;
  }
  // Past the element's end this gives a character that matches no syntax, so lookahead and the
  // loops that skip spaces stop there without tests of their own.
  char at(std::uint32_t i, std::uint32_t e) const { return i < e ? text_[i] : '\0'; }
  // Markers are syntax characters, all ASCII; one that would split a character marks nothing.
  void marker(std::uint32_t s, std::uint32_t e) {
    if (!is_char_boundary(text_, s) || !is_char_boundary(text_, e)) return;
    spans_.push_back({s, e, Style::markdownMarker, std::nullopt, std::nullopt, std::nullopt});
  }
  // Callers make sure that the element holds both markers, so the two do not overlap.
  void pair(std::uint32_t s, std::uint32_t e, std::uint32_t width) {
    marker(s, s + width);
    marker(e - width, e);
  }

  // Finds an element's syntax by looking at its source bytes, and marks nothing where they do not
  // have the expected form. Needs s < e. For "**b**" at 0 to 5 the markers are [0,2) and [3,5).
  void markers(Style style, std::uint32_t s, std::uint32_t e, std::optional<std::uint32_t> number) {
    const std::uint32_t length = e - s;
    switch (style) {
      case Style::bold:
        if (length > 3 && starts_with(s, e, "**") && ends_with(s, e, "**")) {
          pair(s, e, 2);
        } else if (length > 3 && starts_with(s, e, "__") && ends_with(s, e, "__")) {
          pair(s, e, 2);
        }
        return;
      case Style::italic:
        if (length >= 2 && (text_[s] == '*' || text_[s] == '_') && text_[e - 1] == text_[s]) pair(s, e, 1);
        return;
      case Style::strikethrough:
        if (length > 3 && starts_with(s, e, "~~") && ends_with(s, e, "~~")) pair(s, e, 2);
        return;
      case Style::header1:
      case Style::header2:
      case Style::header3:
      case Style::header4:
      case Style::header5:
      case Style::header6: {
        const std::uint32_t level = static_cast<std::uint32_t>(style) - static_cast<std::uint32_t>(Style::header1) + 1;
        // A heading underlined with = or - has no leading # signs and so gets no marker. "## T"
        // gets [0,3), the space included.
        if (!starts_with(s, e, std::string_view("######", level))) return;
        marker(s, s + level + (at(s + level, e) == ' ' ? 1 : 0));
        return;
      }
      case Style::code:
        if (length >= 2 && text_[s] == '`' && text_[e - 1] == '`') pair(s, e, 1);
        return;
      case Style::codeBlock: {
        if (length < 3) return;
        const std::string_view element = text_.substr(s, length);
        const std::size_t first_nl = element.find('\n');
        if (first_nl == std::string_view::npos) return;
        // The opening marker takes in the info string and its newline, the closing one starts at
        // the newline before the fence. For "```c\nx\n```" they are [0,5) and [6,10).
        if (element.starts_with("```")) marker(s, s + static_cast<std::uint32_t>(first_nl) + 1);
        if (element.ends_with("```")) marker(s + static_cast<std::uint32_t>(element.rfind('\n')), e);
        return;
      }
      case Style::link: {
        const std::size_t i = text_.substr(s, length).find("](");
        // An autolink in angle brackets has no such sequence and stays unmarked. For "[a](b)" the
        // markers are [0,1), [2,4) and [5,6), which leaves the text and the address free.
        if (i == std::string_view::npos) return;
        marker(s, s + 1);
        marker(s + static_cast<std::uint32_t>(i), s + static_cast<std::uint32_t>(i) + 2);
        if (text_[e - 1] == ')') marker(e - 1, e);
        return;
      }
      case Style::orderedListItem: {
        // The counter's digits where the item's text begins (after spaces alone).
        const std::string digits = std::to_string(number.value_or(0));
        std::uint32_t p = s;
        while (at(p, e) == ' ') ++p;
        // An item whose written digits do not begin with the counter gets no marker.
        if (!starts_with(p, e, digits)) return;
        std::uint32_t q = p + static_cast<std::uint32_t>(digits.size());
        if (at(q, e) == '.') {
          ++q;
          if (at(q, e) == ' ') ++q;
        }
        marker(p, q);
        return;
      }
      case Style::unorderedListItem: {
        std::uint32_t p = s;
        while (at(p, e) == ' ') ++p;
        const char c = at(p, e);
        if (c != '-' && c != '*' && c != '+') return;
        // Takes one space after the bullet at most, so "- a" gives [0,2).
        marker(p, p + 1 + (at(p + 1, e) == ' ' ? 1 : 0));
        return;
      }
      case Style::blockquote:
        quote_markers(s, e);
        return;
      case Style::markdownMarker:
        return;
    }
  }

  // For every line of the quote: after its leading blanks, a '>' and the space after it.
  void quote_markers(std::uint32_t s, std::uint32_t e) {
    // The line starts are collected once and kept, so further quotes in the note do not scan it
    // again.
    if (line_starts_.empty()) {
      line_starts_.push_back(0);
      for (std::size_t i = text_.find('\n'); i != std::string_view::npos; i = text_.find('\n', i + 1)) {
        line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
      }
    }
    // The first line start strictly after s. The quote's first line is handled from s itself, so
    // it is not visited twice.
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), s);
    for (std::uint32_t line = s;;) {
      std::uint32_t p = line;
      while (p < e && (text_[p] == ' ' || text_[p] == '\t')) ++p;
      // A lazy continuation line has no '>' and is passed over. In "> a\nb\n> c" the markers are
      // [0,2) and [6,8).
      if (at(p, e) == '>') marker(p, p + 1 + (at(p + 1, e) == ' ' ? 1 : 0));
      if (it == line_starts_.end() || *it >= e) return;
      line = *it++;
    }
  }

  std::string_view text_;
  std::vector<MarkdownStyledSpan> spans_;
  // Open elements, the innermost last.
  std::vector<Element> elements_;
  std::vector<List> lists_;
  std::vector<bool> links_;  // whether each open link opened an element
  std::size_t quote_depth_ = 0;
  std::vector<std::uint32_t> line_starts_;  // made on the first block quote
};

}  // namespace

std::vector<MarkdownStyledSpan> render_editor_spans(std::string_view text) {
  // Both limits are tested before any parsing starts. This one also keeps byte offsets well within
  // the 32 bits that spans use.
  if (text.size() > kMaxSpanInputBytes) return {};
  if (inline_html_scan_cost(text) > kMaxInlineHtmlScan) return {};
  SpanBuilder builder(text);
  MarkdownEvents events(text);
  while (const Event* e = events.next()) builder.handle(*e);
  return std::move(builder).finish();
}

}  // namespace markdown
