/*
 * Finds the lowest list index among the patterns that occur anywhere in a text, in one pass over
 * it, using an Aho-Corasick automaton. The constructor builds a trie, flattens it into edge
 * arrays, then adds failure links and the best index for each node; the search only reads these.
 */
#include "common/password/multi_pattern_search.h"

#include <algorithm>
#include <deque>
#include <map>

namespace password_scorer {

MultiPatternSearch::MultiPatternSearch(std::span<const std::string_view> patterns) {
  // Build the trie with ordered child maps, then flatten it.
  std::vector<std::map<std::uint8_t, std::uint32_t>> children(1);
  std::vector<std::uint32_t> own(1, kNone);
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    // Skipped, but the index still advances, so results keep matching the caller's list.
    if (patterns[index].empty()) continue;
    std::uint32_t node = 0;
    for (const char c : patterns[index]) {
      const auto byte = static_cast<std::uint8_t>(c);
      auto it = children[node].find(byte);
      if (it == children[node].end()) {
        const auto created = static_cast<std::uint32_t>(children.size());
        children[node].emplace(byte, created);
        children.emplace_back();
        own.push_back(kNone);
        node = created;
      } else {
        node = it->second;
      }
    }
    // A pattern listed twice keeps its lower index.
    own[node] = std::min<std::uint32_t>(own[node], static_cast<std::uint32_t>(index));
  }

  const std::size_t nodes = children.size();
  first_edge_.assign(nodes + 1, 0);
  for (std::size_t n = 0; n < nodes; ++n) {
    // The edges of node n lie from first_edge_[n] up to first_edge_[n + 1], in ascending byte
    // order because the map is ordered.
    first_edge_[n + 1] = first_edge_[n] + static_cast<std::uint32_t>(children[n].size());
    for (const auto& [byte, target] : children[n]) edges_.push_back({byte, target});
  }
  // Zero can mean "no child", as no edge leads to the root.
  std::fill(std::begin(root_next_), std::end(root_next_), 0u);
  for (const auto& [byte, target] : children[0]) root_next_[byte] = target;

  // Breadth first, so a node's failure target is complete before the node.
  fail_.assign(nodes, 0);
  best_.assign(nodes, kNone);
  std::deque<std::uint32_t> queue;
  // Handled apart from the loop, where a root child would find itself as its failure target.
  for (const auto& [byte, target] : children[0]) {
    best_[target] = own[target];
    queue.push_back(target);
  }
  while (!queue.empty()) {
    const std::uint32_t node = queue.front();
    queue.pop_front();
    for (const auto& [byte, target] : children[node]) {
      std::uint32_t f = fail_[node];
      std::uint32_t next = kNone;
      for (;;) {
        next = child(f, byte);
        if (next != kNone || f == 0) break;
        f = fail_[f];
      }
      fail_[target] = next == kNone ? 0 : next;
      // Takes in patterns ending here as suffixes: with "abc" at 5 and "bc" at 2, the node for
      // "abc" gets 2.
      best_[target] = std::min(own[target], best_[fail_[target]]);
      queue.push_back(target);
    }
  }
}

std::uint32_t MultiPatternSearch::child(std::uint32_t node, std::uint8_t byte) const {
  if (node == 0) return root_next_[byte] == 0 ? kNone : root_next_[byte];
  const Edge* begin = edges_.data() + first_edge_[node];
  const Edge* end = edges_.data() + first_edge_[node + 1];
  // Stopping early relies on the ascending edges.
  for (const Edge* e = begin; e != end && e->byte <= byte; ++e) {
    if (e->byte == byte) return e->target;
  }
  return kNone;
}

std::optional<std::size_t> MultiPatternSearch::first_match(std::string_view text) const {
  std::uint32_t best = kNone;
  std::uint32_t node = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (;;) {
      const std::uint32_t next = child(node, byte);
      if (next != kNone) {
        node = next;
        break;
      }
      if (node == 0) break;
      // Falls back to the longest suffix that is still a prefix of some pattern, so no byte of the
      // text is read again.
      node = fail_[node];
    }
    if (best_[node] < best) {
      best = best_[node];
      if (best == 0) break;  // nothing can come earlier in the list
    }
  }
  if (best == kNone) return std::nullopt;
  return best;
}

}  // namespace password_scorer
