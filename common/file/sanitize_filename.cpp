#include "common/file/sanitize_filename.h"

#include <algorithm>
#include <cstddef>

namespace file {
namespace {

constexpr std::size_t kMaxBytes = 255;

bool is_removed_ascii(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '/': case '?': case '<': case '>': case '\\': case ':': case '*': case '|': case '"': return true;
    default: return false;
  }
}

// Steps 1 and 2 in one pass. U+0080 to U+009F are C2 80 to C2 9F in UTF-8; no other sequence
// starts with those two bytes.
std::string remove_forbidden(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (is_removed_ascii(c)) continue;
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

bool only_full_stops(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// con, prn, aux, nul, com[0-9] or lpt[0-9] in any letter case, alone or followed by "." and
// anything. None of these letters has a case partner outside ASCII.
bool is_reserved_device_name(std::string_view name) {
  std::size_t length = 0;
  const auto starts_with = [&](std::string_view word) {
    if (name.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (ascii_lower(name[i]) != word[i]) return false;
    }
    return true;
  };
  for (std::string_view word : {"con", "prn", "aux", "nul"}) {
    if (starts_with(word)) length = 3;
  }
  for (std::string_view word : {"com", "lpt"}) {
    if (starts_with(word) && name.size() > 3 && name[3] >= '0' && name[3] <= '9') length = 4;
  }
  if (length == 0) return false;
  return name.size() == length || name[length] == '.';
}

void trim_trailing_stops_and_spaces(std::string& name) {
  const auto keep = name.find_last_not_of(". ");
  name.erase(keep == std::string::npos ? 0 : keep + 1);
}

// The longest beginning of at most kMaxBytes bytes that ends on a character boundary.
void truncate_on_boundary(std::string& name) {
  if (name.size() <= kMaxBytes) return;
  std::size_t end = kMaxBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
}

}  // namespace

std::string sanitize_filename(std::string_view name, bool windows) {
  std::string out = remove_forbidden(name);
  if (only_full_stops(out)) out.clear();
  if (windows) {
    if (is_reserved_device_name(out)) out.clear();
    trim_trailing_stops_and_spaces(out);
  }
  truncate_on_boundary(out);
  return out;
}

}  // namespace file
