#pragma once

// A quick pass over a JSON text's structure, before or instead of parsing it: the bytes outside
// its strings. The text need not be valid JSON.

#include <string_view>

namespace json {

// Calls `visit(c)` for each byte of `text` that lies outside its strings (their quotes
// included), in order, until `visit` returns false.
template <class Visit>
void each_byte_outside_strings(std::string_view text, Visit&& visit) {
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (!visit(c)) {
      return;
    }
  }
}

}  // namespace json
