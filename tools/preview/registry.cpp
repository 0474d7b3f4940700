/*
 * Keeps the preview screens in a vector in the order added and finds them by a linear search for
 * the exact name. Adding runs every check before it stores, and uses the same search to spot a
 * taken name, so a refused screen changes nothing. A found pointer points into the vector and a
 * later add may invalidate it, so register all screens before looking one up.
 */
#include "tools/preview/registry.h"

#include <algorithm>
#include <stdexcept>

namespace preview {

void Registry::add(Screen screen) {
  if (screen.name.empty()) throw std::invalid_argument("a preview needs a name");
  if (find(screen.name)) throw std::invalid_argument("the preview " + screen.name + " is registered twice");
  if (screen.samples.empty()) throw std::invalid_argument("the preview " + screen.name + " has no sample");
  if (!screen.build) throw std::invalid_argument("the preview " + screen.name + " has no builder");
  for (std::size_t i = 0; i < screen.samples.size(); ++i) {
    // Looks only at later samples: for a, b, a the first a finds the third entry.
    if (std::find(screen.samples.begin() + i + 1, screen.samples.end(), screen.samples[i]) != screen.samples.end()) {
      throw std::invalid_argument("the preview " + screen.name + " names the sample " + screen.samples[i] + " twice");
    }
  }
  screens_.push_back(std::move(screen));
}

const Screen* Registry::find(std::string_view name) const {
  for (const auto& s : screens_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string Registry::list() const {
  std::size_t width = 0;
  for (const auto& s : screens_) width = std::max(width, s.name.size());
  std::string out;
  for (const auto& s : screens_) {
    // With names of 3 and 8 characters, the short one gets 8 - 3 + 2 = 7 spaces and the long one
    // 2.
    out += s.name + std::string(width - s.name.size() + 2, ' ');
    out += "--sample ";
    for (std::size_t i = 0; i < s.samples.size(); ++i) out += (i ? "|" : "") + s.samples[i];
    if (!s.summary.empty()) out += "  " + s.summary;
    out += '\n';
  }
  return out;
}

}  // namespace preview
