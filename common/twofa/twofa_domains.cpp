#include "common/twofa/twofa_domains.h"

#include <string>
#include <unordered_set>

#include "common/host/domain.h"

namespace twofa {
namespace {

struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Built once, on first use (a function-local static is initialised under a once-guard), and
// only read afterwards.
const std::unordered_set<std::string, Hash, std::equal_to<>>& domain_set() {
  static const auto* const set = [] {
    auto* made = new std::unordered_set<std::string, Hash, std::equal_to<>>();
    made->reserve(internal::kDomainCount);
    for (std::string_view d : twofa_domains()) made->emplace(d);
    return made;
  }();
  return *set;
}

}  // namespace

bool twofa_domain_eligible(std::string_view domain) {
  const auto& set = domain_set();
  if (set.contains(domain)) return true;
  auto root = host::root_domain_of_url(domain);
  return root && set.contains(*root);
}

}  // namespace twofa
