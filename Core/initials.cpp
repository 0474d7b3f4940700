/*
 * Trims the text, splits it at each U+0020 and takes leading grapheme clusters from the first two
 * parts, or two from the first part alone, before upper-casing. Indexes into ICU strings count
 * UTF-16 units, so trimming steps by whole code points and cutting by cluster boundaries.
 */
#include "Core/initials.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace Core {
namespace {

bool is_space_or_newline(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The first `count` grapheme clusters of `text`.
icu::UnicodeString leading_graphemes(const icu::UnicodeString& text, int count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return text.tempSubString(0, 0);
  it->setText(text);
  int32_t end = it->first();
  for (int i = 0; i < count; ++i) {
    int32_t next = it->next();
    // A text with fewer clusters than `count` is returned whole.
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  return text.tempSubString(0, end);
}

}  // namespace

std::string initials(std::string_view text) {
  auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  int32_t start = 0, end = s.length();
  while (start < end && is_space_or_newline(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start) {
    int32_t previous = s.moveIndex32(end, -1);
    if (!is_space_or_newline(s.char32At(previous))) break;
    end = previous;
  }
  icu::UnicodeString trimmed = s.tempSubString(start, end - start);

  // Adjacent spaces leave empty parts: "ada   lovelace" gives "ada", "", "", "lovelace", so only
  // "ada" is used. Even an empty text yields one part, so parts[0] exists.
  std::vector<icu::UnicodeString> parts;
  int32_t from = 0;
  for (;;) {
    int32_t space = trimmed.indexOf(static_cast<UChar>(0x20), from);
    if (space < 0) {
      parts.push_back(trimmed.tempSubString(from));
      break;
    }
    parts.push_back(trimmed.tempSubString(from, space - from));
    from = space + 1;
  }
  icu::UnicodeString result;
  if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
    result = leading_graphemes(parts[0], 1);
    result += leading_graphemes(parts[1], 1);
  } else {
    result = leading_graphemes(parts[0], 2);
  }
  // Upper-casing follows the cut, so the result can be longer than two characters.
  result.toUpper(icu::Locale::getRoot());
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace Core
