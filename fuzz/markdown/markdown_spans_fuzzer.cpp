// The editor spans and the event walk under them on arbitrary UTF-8: every range inside the
// note on character starts; events nest, each inside the one that holds it; spans are not
// empty, and only link spans carry an address, always a safe one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "common/markdown/document.h"
#include "common/markdown/events.h"
#include "common/markdown/renderer.h"
#include "common/markdown/utf16.h"
#include "common/url/unicode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!url::is_valid_utf8(text)) return 0;

  std::vector<markdown::ByteRange> open;
  markdown::MarkdownEvents events(text);
  while (const markdown::Event* e = events.next()) {
    const markdown::ByteRange r = e->range;
    check(r.start <= r.end && r.end <= text.size());
    check(markdown::is_char_boundary(text, r.start) && markdown::is_char_boundary(text, r.end));
    if (!open.empty()) check(r.start >= open.back().start && r.end <= open.back().end);
    if (e->phase == markdown::EventPhase::enter) open.push_back(r);
    if (e->phase == markdown::EventPhase::exit) {
      check(!open.empty() && open.back() == r);
      open.pop_back();
    }
  }
  check(open.empty());

  const std::uint32_t length = markdown::utf16_length(text);
  for (const markdown::MarkdownStyledSpan& s : markdown::render_editor_spans(text)) {
    check(s.start < s.end && s.end <= length);
    check(markdown::byte_offset_of(text, s.start).has_value() && markdown::byte_offset_of(text, s.end).has_value());
    check(s.url.has_value() == (s.style == markdown::MarkdownSpanStyle::link));
    if (s.url) check(std::holds_alternative<markdown::MarkdownSafeLink>(markdown::classify_link(*s.url)));
  }
  return 0;
}
