#include "common/host/public_suffix.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/host/suffix_table.h"

namespace host {
namespace {

constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;

// FNV-1a over the bytes from last to first, so the hash of a longer trailing part continues
// from that of the shorter one.
std::uint64_t hash_prepend(std::uint64_t h, std::string_view prefix) {
  for (std::size_t i = prefix.size(); i-- > 0;) h = (h ^ static_cast<unsigned char>(prefix[i])) * 0x100000001b3ULL;
  return h;
}

// An open-addressing index over the compiled table, built once on first use (a function-local
// static is initialised under a once-guard) and only read afterwards.
struct RuleIndex {
  std::vector<std::uint32_t> slots;  // rule number + 1, 0 for an empty slot
  std::size_t mask = 0;

  RuleIndex() {
    std::size_t size = 1;
    while (size < internal::kSuffixRuleCount * 2) size <<= 1;
    slots.assign(size, 0);
    mask = size - 1;
    for (std::size_t i = 0; i < internal::kSuffixRuleCount; ++i) {
      std::size_t slot = hash_prepend(kHashSeed, internal::suffix_name(i)) & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::uint8_t flags(std::string_view name, std::uint64_t hash) const {
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = slots[slot];
      if (entry == 0) return 0;
      if (internal::suffix_name(entry - 1) == name) return internal::kSuffixFlags[entry - 1];
    }
  }
};

const RuleIndex& rule_index() {
  static const RuleIndex index;
  return index;
}

}  // namespace

std::string_view public_suffix(std::string_view host) {
  // Candidates are the host's trailing parts, longest first; `starts` holds where each begins.
  std::size_t starts[128];
  std::size_t count = 0;
  starts[count++] = 0;
  for (std::size_t i = 0; i < host.size() && count < std::size(starts); ++i) {
    if (host[i] == '.') starts[count++] = i + 1;
  }
  if (count == std::size(starts)) {
    // More labels than any rule has: only the last 127 can take part in a match.
    count = 0;
    for (std::size_t i = host.size(); i-- > 0 && count < std::size(starts);) {
      if (host[i] == '.') starts[count++] = i + 1;
    }
    std::reverse(starts, starts + count);
  }
  std::size_t best = std::string_view::npos;  // start of the longest normal or wildcard match
  std::uint8_t next_flags = 0;                // flags of the candidate one label shorter
  // Walk from the shortest candidate to the longest so each lookup also serves the wildcard test
  // of the label before it.
  const RuleIndex& index = rule_index();
  std::uint64_t hash = kHashSeed;
  std::size_t hashed_from = host.size();
  for (std::size_t k = count; k-- > 0;) {
    const std::size_t start = starts[k];
    hash = hash_prepend(hash, host.substr(start, hashed_from - start));
    hashed_from = start;
    const std::uint8_t flags = index.flags(host.substr(start), hash);
    if (flags & internal::kRuleException) {
      // An exception rule wins over every other match: the suffix is this candidate less its
      // first label.
      return k + 1 < count ? host.substr(starts[k + 1]) : std::string_view();
    }
    if ((flags & internal::kRuleNormal) || (k + 1 < count && (next_flags & internal::kRuleWildcard))) best = start;
    if (flags == 0) break;  // no rule ends with this part, so none with a longer one
    next_flags = flags;
  }
  if (best != std::string_view::npos) return host.substr(best);
  return host.substr(starts[count - 1]);
}

std::expected<std::string_view, RootDomainError> root_domain(std::string_view host) {
  if (!host.empty() && (host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)) {
    return std::unexpected(RootDomainError::EmptyLabel);
  }
  const std::string_view suffix = public_suffix(host);
  if (host.size() <= suffix.size()) return std::unexpected(RootDomainError::HostIsPublicSuffix);
  const std::size_t suffix_start = host.size() - suffix.size();
  if (host[suffix_start - 1] != '.') return std::unexpected(RootDomainError::InvalidPublicSuffix);
  const std::size_t dot = suffix_start >= 2 ? host.rfind('.', suffix_start - 2) : std::string_view::npos;
  return host.substr(dot == std::string_view::npos ? 0 : dot + 1);
}

}  // namespace host
