#include "DesignSystem/highlight_text.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"

namespace DesignSystem {
namespace {

struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

UTextPtr openUtf8(std::string_view text, UErrorCode& status) {
  return UTextPtr(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
}

// One character break iterator per thread, reused: making one costs more than a match.
icu::BreakIterator* characters() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return iterator.get();
}

ui::TextRun plain(std::string_view text) { return ui::TextRun{std::string(text), std::nullopt, std::nullopt, std::nullopt}; }

// Which byte offsets of the text are grapheme cluster boundaries. Between two ASCII characters
// only CR LF holds together, so those need no break iterator; it is set on the text when first
// needed.
class ClusterBoundaries {
 public:
  ClusterBoundaries(std::string_view text, UText* subject) : text_(text), subject_(subject) {}
  bool at(std::size_t offset, UErrorCode& status) {
    if (offset == 0 || offset >= text_.size()) return true;
    const auto before = static_cast<unsigned char>(text_[offset - 1]), after = static_cast<unsigned char>(text_[offset]);
    if (before < 0x80 && after < 0x80) return !(before == '\r' && after == '\n');
    if (!iterator_) {
      iterator_ = characters();
      if (!iterator_) return false;
      iterator_->setText(subject_, status);
    }
    return U_SUCCESS(status) && iterator_->isBoundary(static_cast<int32_t>(offset));
  }

 private:
  std::string_view text_;
  UText* subject_;
  icu::BreakIterator* iterator_ = nullptr;
};

// The matches as byte ranges, or none when the term cannot be matched at all.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> matches(std::string_view text, std::string_view term) {
  // Offsets go through ICU as 32-bit values.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  UTextPtr pattern = openUtf8(term, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern.get(), UREGEX_LITERAL | UREGEX_CASE_INSENSITIVE, parseError, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  UTextPtr subject = openUtf8(text, status);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  matcher->reset(subject.get());
  ClusterBoundaries boundaries(text, subject.get());

  std::vector<std::pair<std::size_t, std::size_t>> found;
  bool next = matcher->find(status);
  while (next && U_SUCCESS(status)) {
    const int64_t begin = matcher->start64(status), end = matcher->end64(status);
    if (U_FAILURE(status) || end <= begin) break;
    const auto b = static_cast<std::size_t>(begin), e = static_cast<std::size_t>(end);
    if (boundaries.at(b, status) && boundaries.at(e, status)) {
      found.emplace_back(b, e);
      next = matcher->find(status);
      continue;
    }
    // Inside a cluster: look again from the next code point, so a match that overlaps this one
    // but lies on boundaries is still found.
    utext_setNativeIndex(subject.get(), begin);
    utext_next32(subject.get());
    next = matcher->find(utext_getNativeIndex(subject.get()), status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  return found;
}

}  // namespace

HighlightText::HighlightText(std::string_view text, std::string_view highlight, int lineLimit)
    : lineLimit(lineLimit) {
  if (highlight.empty()) {
    texts.push_back(plain(text));
    return;
  }
  auto found = matches(text, highlight);
  if (!found) {
    texts.push_back(plain(text));
    return;
  }
  texts.reserve(found->size() * 2 + 1);
  const ui::Color& tint = KeltoColor::interactionNormMajor2();
  std::size_t cursor = 0;
  for (const auto& [begin, end] : *found) {
    texts.push_back(plain(text.substr(cursor, begin - cursor)));
    texts.push_back(ui::TextRun{std::string(text.substr(begin, end - begin)), tint, std::nullopt, std::nullopt});
    cursor = end;
  }
  texts.push_back(plain(text.substr(cursor)));
}

ui::Node HighlightText::body() const {
  ui::Node text = toText(texts);
  text.lineLimit(lineLimit).multilineTextAlignment(ui::TextAlignment::leading);
  return text;
}

}  // namespace DesignSystem
