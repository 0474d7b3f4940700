#pragma once

// Outside web sites whose creation requests need a fix-up before a strict reader takes them.
// Each is matched by a case-sensitive substring search of the site text (or the request text).

#include <string_view>

namespace passkey {

struct ListedSites {
  std::string_view payment;              // second-level name and a dot: every top-level domain
  std::string_view marketplace;          // second-level name and a dot
  std::string_view pharmacy;             // full domain name
  std::string_view identity_provider;    // full domain name
  std::string_view retailer;             // full domain name
  std::string_view mail_provider;        // full domain name of its sign-in site
  std::string_view mail_provider_short;  // contained in mail_provider; also the relying-party name it gets
};

inline constexpr ListedSites kListedSites{
    .payment = "paypal.",
    .marketplace = "ebay.",
    .pharmacy = "cvs.com",
    .identity_provider = "okta.com",
    .retailer = "amazon.com",
    .mail_provider = "login.yahoo.com",
    .mail_provider_short = "yahoo.com",
};

}  // namespace passkey
