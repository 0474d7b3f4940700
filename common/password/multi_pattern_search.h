#pragma once

// Finds, in one pass over a text, which of many byte patterns occurs in it with the lowest
// index in the pattern list (Aho-Corasick). Built once; searching only reads it, so one
// instance serves every thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace password_scorer {

class MultiPatternSearch {
 public:
  // Empty patterns are ignored; a pattern listed twice keeps its first index.
  explicit MultiPatternSearch(std::span<const std::string_view> patterns);

  // The lowest index of a pattern occurring in `text` as a byte substring, if any. For UTF-8
  // patterns and texts a byte match is a character match.
  std::optional<std::size_t> first_match(std::string_view text) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Edge {
    std::uint8_t byte;
    std::uint32_t target;
  };

  std::uint32_t child(std::uint32_t node, std::uint8_t byte) const;

  std::uint32_t root_next_[256];       // the root's transitions, complete (0 = stay at root)
  std::vector<std::uint32_t> first_edge_;  // node -> its edges in edges_[first_edge_[n], first_edge_[n+1])
  std::vector<Edge> edges_;            // sorted by byte within a node
  std::vector<std::uint32_t> fail_;    // longest proper suffix that is also a trie node
  std::vector<std::uint32_t> best_;    // lowest pattern index ending here, suffixes included
};

}  // namespace password_scorer
