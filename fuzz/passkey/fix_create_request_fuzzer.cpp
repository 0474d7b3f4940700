// The creation-request reading with site fix-ups. The first byte picks the site text (none or
// one of the listed sites), the rest is the request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/passkey/request/create_request.h"
#include "common/passkey/request/listed_sites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view sites[] = {
      passkey::kListedSites.payment,     passkey::kListedSites.marketplace, passkey::kListedSites.pharmacy,
      passkey::kListedSites.identity_provider, passkey::kListedSites.retailer, passkey::kListedSites.mail_provider,
  };
  std::optional<std::string> site;
  if (const unsigned pick = data[0] % 8; pick < 6) site = "https://www." + std::string(sites[pick]) + "com/";
  const std::string_view request(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<std::string_view> site_view;
  if (site) site_view = *site;
  auto options = passkey::fix_create_request(request, site_view);
  if (!options && !options.error().text.starts_with("Error parsing request: ")) std::abort();
  return 0;
}
