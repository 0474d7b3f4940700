#pragma once

// Compiled expressions kept between calls of the matcher. The same vault items are matched
// against page after page, and compiling their wildcard patterns and regular expressions is
// most of what a call would otherwise do.
//
// Entries are keyed by the exact expression text and the options it is compiled with. The
// cache holds at most a given number of entries and of bytes of compiled programs; the least
// recently used entry goes first. An expression that does not compile is kept too (its error
// text is what url_matches_regex reports). Entries are immutable and shared: RE2 objects may be
// matched from several threads at once, and a caller keeps its entry alive after eviction.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace re2 {
class RE2;
}

namespace url_matching {

enum class ExpressionKind : std::uint8_t {
  wildcard,  // a wildcard pattern's expression: RE2's default options
  user,      // a user expression: case-insensitive, compiled program limited to 1 MiB
};

class CompiledCache {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxBytes = 64u << 20;

  explicit CompiledCache(std::size_t max_entries = kMaxEntries, std::size_t max_bytes = kMaxBytes);
  CompiledCache(const CompiledCache&) = delete;
  CompiledCache& operator=(const CompiledCache&) = delete;

  // The expression compiled with the kind's options, from the cache or compiled now. Check
  // ok() on it: one that does not compile carries the engine's error().
  std::shared_ptr<const re2::RE2> get(std::string_view text, ExpressionKind kind);

  std::size_t entries() const;
  std::size_t bytes() const;
  // Drops every entry (callers keep the ones they hold).
  void clear();

  // What an entry counts against the byte limit: its compiled program (RE2 counts it in
  // instructions; 16 bytes each with their share of the program's tables), its text twice
  // (the pattern and the parsed form kept for it) and 1 KiB for the objects around them.
  static std::size_t charge(const re2::RE2& re, std::string_view text);

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const re2::RE2> re;
    std::size_t bytes;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Lru = std::list<Entry>;

  void evict_over_limits();

  const std::size_t max_entries_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  Lru lru_;  // most recently used first
  std::unordered_map<std::string, Lru::iterator, KeyHash, std::equal_to<>> index_;
  std::size_t bytes_ = 0;
};

// The matcher's cache, shared by every call in the process (built on first use, never freed).
CompiledCache& compiled_cache();

// The expression compiled now, without the cache.
std::unique_ptr<re2::RE2> compile_expression(std::string_view text, ExpressionKind kind);

}  // namespace url_matching
