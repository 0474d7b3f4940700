#include "common/host/public_suffix.h"

#include <algorithm>
#include <cstdint>

#include "common/host/suffix_table.h"

namespace host {
namespace {

std::uint8_t rule_flags(std::string_view name) {
  std::size_t low = 0, high = internal::kSuffixRuleCount;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const int order = internal::suffix_name(mid).compare(name);
    if (order == 0) return internal::kSuffixFlags[mid];
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return 0;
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
  for (std::size_t k = count; k-- > 0;) {
    const std::size_t start = starts[k];
    const std::uint8_t flags = rule_flags(host.substr(start));
    if (flags & internal::kRuleException) {
      // An exception rule wins over every other match: the suffix is this candidate less its
      // first label.
      return k + 1 < count ? host.substr(starts[k + 1]) : std::string_view();
    }
    if ((flags & internal::kRuleNormal) || (k + 1 < count && (next_flags & internal::kRuleWildcard))) best = start;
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
