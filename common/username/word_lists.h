#pragma once

// The username word lists, generated into the build tree from WordNet 3.0 (Princeton's WordNet
// 3.0 licence, see THIRD_PARTY_NOTICES.md) as Debian's wordnet-base installs it. Adjectives and
// nouns are lower-case, distinct and in ascending byte order; verbs are every "-ing" form, then
// every "-ed" form, each run in ascending byte order.

#include <span>
#include <string_view>

namespace username {

std::span<const std::string_view> adjectives();
std::span<const std::string_view> nouns();
std::span<const std::string_view> verbs();

}  // namespace username
