#pragma once

// The built-in list of sites that accept one-time codes as a second factor, and the check of a
// site against it.

#include <cstddef>
#include <span>
#include <string_view>

namespace twofa {

namespace internal {
extern const std::size_t kDomainCount;
extern const std::string_view* const kDomainTable;
extern const std::string_view kMissingListMessage;
}  // namespace internal

// TWOFA_DOMAINS: distinct lower-case ASCII names in ascending byte order, compiled in at build
// time. Empty when the build had no list.
inline std::span<const std::string_view> twofa_domains() { return {internal::kDomainTable, internal::kDomainCount}; }

// Why the table is empty (the build's message), or empty when it is not.
inline std::string_view missing_list_message() { return internal::kDomainCount ? std::string_view() : internal::kMissingListMessage; }

// Whether `domain` is listed exactly as given, or else its root domain (read as a URL, "https://"
// in front when it has no scheme) is listed. Never fails: an unreadable text answers false.
bool twofa_domain_eligible(std::string_view domain);

}  // namespace twofa
