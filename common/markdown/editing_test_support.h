#pragma once

// Test notation for editor commands: "^" marks the cursor, "{" and "}" the selection, in an
// ASCII note; the result is the text with "^" at the cursor.

#include <string>
#include <string_view>

#include "common/markdown/editor.h"

namespace markdown::testing {

inline EditorState editor_from(std::string_view marked) {
  std::string text;
  std::size_t cursor = std::string::npos, open = std::string::npos, close = std::string::npos;
  for (char c : marked) {
    if (c == '^') {
      cursor = text.size();
    } else if (c == '{') {
      open = text.size();
    } else if (c == '}') {
      close = text.size();
    } else {
      text += c;
    }
  }
  EditorState e(text);
  if (open != std::string::npos) {
    (void)e.set_selection(static_cast<std::uint32_t>(open), static_cast<std::uint32_t>(close));
  } else if (cursor != std::string::npos) {
    (void)e.set_cursor(static_cast<std::uint32_t>(cursor));
  }
  return e;
}

inline std::string marked(const EditorState& e) {
  std::string out = e.text();
  out.insert(e.cursor(), "^");
  return out;
}

}  // namespace markdown::testing
