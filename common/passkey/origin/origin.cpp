/*
 * Decides which relying-party identifier a caller may use. verify_rp_id branches on the kind of
 * origin: an app is matched against its stored host alone, while a web page whose domain does not
 * match goes on to related_origins_check, which fetches a list from the identifier's own domain
 * and looks for the caller in it. Domains are normalised before their registrable part is looked
 * up, yet the identifier returned keeps the spelling it was given. check_asset_links comes
 * earlier, turning an app record into the origin that verify_rp_id and client_data_origin take.
 */
#include "common/passkey/origin/origin.h"

#include <algorithm>
#include <utility>

#include "common/encoding/base64.h"
#include "common/host/public_suffix.h"

namespace passkey {
namespace {

// Serves both to build the link and to compare the parsed path with it, which is how extra text in
// the identifier is noticed.
constexpr std::string_view kAssetLinksPath = "/.well-known/assetlinks.json";

ClientError fail(ClientError::Kind kind) { return client_error(kind); }

// IP addresses and URLs without a host give nothing. The result is a view, so the URL passed in
// must outlive it.
std::optional<std::string_view> web_domain(const url::Url& u) {
  if (u.host_kind() != url::HostKind::Domain) return std::nullopt;
  return u.hostname();
}

bool is_https(const url::Url& u) {
  const std::string_view scheme = u.scheme();
  // The four-iterator form also compares lengths, so "http" fails instead of matching as a prefix.
  return std::equal(scheme.begin(), scheme.end(), "https", "https" + 5,
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The text before the first dot of the registrable domain, or nothing.
std::optional<std::string> registrable_label(std::string_view normalized) {
  auto root = host::root_domain(normalized);
  if (!root) return std::nullopt;
  const auto dot = root->find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return std::string(root->substr(0, dot));
}

std::expected<void, ClientError> web_rules(const url::Url& caller, std::string_view rp_id) {
  if (auto valid = check_rp_id(rp_id); !valid) return valid;
  if (!is_https(caller)) return std::unexpected(fail(ClientError::Kind::UnprotectedOrigin));
  return {};
}

struct LabelGroup {
  std::string label;
  std::vector<std::string> domains;
};

// Parameters are taken by value because the coroutine frame must own them across the suspension at
// the fetch.
asio::awaitable<std::expected<std::string, ClientError>> related_origins_check(
    url::Url caller, std::string caller_domain, std::string rp_id, std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  // Runs before the URL is built, so a refused identifier never causes a request.
  if (auto valid = check_rp_id(rp_id); !valid) co_return std::unexpected(valid.error());
  auto well_known = url::Url::parse("https://" + rp_id + "/.well-known/webauthn");
  if (!well_known) co_return std::unexpected(fail(ClientError::Kind::InvalidRpId));
  if (!fetcher) co_return std::unexpected(fail(ClientError::Kind::FetcherError));

  auto fetch = fetcher->fetch(well_known->href());
  auto answer = co_await std::move(fetch);
  if (!answer) co_return std::unexpected(fail(ClientError::Kind::FetcherError));

  std::optional<url::Url> final_url;
  if (answer->final_url) {
    if (auto parsed = url::Url::parse(*answer->final_url)) final_url = std::move(*parsed);
  }
  // A final URL that is absent or does not parse counts as no redirect.
  if (!final_url) final_url = *well_known;
  const auto final_domain = web_domain(*final_url);
  if (!final_domain || !domain_matches(*final_domain, rp_id)) co_return std::unexpected(fail(ClientError::Kind::RedirectError));

  std::vector<LabelGroup> groups;
  for (const std::string& text : answer->origins) {
    auto origin = url::Url::parse(text);
    // Entries that cannot be used are skipped one by one, neither failing the whole list nor using
    // up a label.
    if (!origin) continue;
    const auto domain = web_domain(*origin);
    if (!domain) continue;
    auto normalized = normalized_domain(*domain);
    if (!normalized) continue;
    auto label = registrable_label(*normalized);
    if (!label) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const LabelGroup& g) { return g.label == *label; });
    if (group == groups.end()) {
      // Continues instead of stopping, because later entries may still belong to a label already
      // held.
      if (groups.size() >= kMaxRelatedOriginLabels) continue;  // a sixth label is ignored
      groups.push_back(LabelGroup{std::move(*label), {}});
      group = groups.end() - 1;
    }
    group->domains.push_back(std::move(*normalized));
  }

  const auto caller_normalized = normalized_domain(caller_domain);
  if (!caller_normalized) co_return std::unexpected(fail(ClientError::Kind::InvalidRpId));
  const auto caller_label = registrable_label(*caller_normalized);
  if (!caller_label) co_return std::unexpected(fail(ClientError::Kind::InvalidRpId));
  const auto group = std::find_if(groups.begin(), groups.end(), [&](const LabelGroup& g) { return g.label == *caller_label; });
  if (group == groups.end() ||
      std::find(group->domains.begin(), group->domains.end(), *caller_normalized) == group->domains.end()) {
    co_return std::unexpected(fail(ClientError::Kind::OriginRpMissmatch));
  }
  // The scheme is looked at last, so an http caller that is not listed gets the mismatch error
  // first.
  if (auto valid = web_rules(caller, rp_id); !valid) co_return std::unexpected(valid.error());
  co_return rp_id;
}

}  // namespace

std::expected<AppOrigin, PasskeyError> check_asset_links(const AndroidAppOrigin& app) {
  if (app.package_name.empty()) return std::unexpected(PasskeyError::invalid_uri("Android app package name is empty"));
  // The copy below writes to a 32-byte array with no bound of its own, so it relies on this check.
  if (app.sha256_cert_fingerprint.size() != 32) {
    return std::unexpected(PasskeyError::invalid_uri("Android app certificate fingerprint must be 32 bytes, got " +
                                                     std::to_string(app.sha256_cert_fingerprint.size())));
  }
  auto link = url::Url::parse("https://" + app.rp_id + std::string(kAssetLinksPath));
  if (!link) {
    return std::unexpected(
        PasskeyError::invalid_uri("Invalid rp id for Android app origin: " + std::string(url::message(link.error()))));
  }
  // An rp id holding a path, a query or a fragment moves the path away from the asset link.
  if (link->pathname() != kAssetLinksPath || link->query() || link->fragment()) {
    return std::unexpected(PasskeyError::invalid_uri("Invalid Android app origin: InvalidAssetLinkUrl"));
  }
  // The host keeps the identifier as given. A public suffix such as "com" gets through here and is
  // refused in verify_rp_id.
  AppOrigin out{app.package_name, {}, app.rp_id, std::move(*link)};
  std::copy(app.sha256_cert_fingerprint.begin(), app.sha256_cert_fingerprint.end(), out.fingerprint.begin());
  return out;
}

std::optional<std::string> normalized_domain(std::string_view domain) {
  auto host = url::parse_host(domain, /*special=*/true);
  if (!host || host->kind != url::HostKind::Domain) return std::nullopt;
  return std::move(host->serialized);
}

std::expected<void, ClientError> check_rp_id(std::string_view rp_id) {
  // Compares the exact spelling. "LOCALHOST" goes on to the next check and fails there as
  // InvalidRpId.
  if (rp_id == "localhost") return std::unexpected(fail(ClientError::Kind::InsecureLocalhostNotAllowed));
  const auto normalized = normalized_domain(rp_id);
  if (!normalized || !host::root_domain(*normalized)) return std::unexpected(fail(ClientError::Kind::InvalidRpId));
  return {};
}

bool domain_matches(std::string_view domain, std::string_view rp_id) {
  if (domain == rp_id) return true;
  // The strict size test keeps the index from wrapping below zero. For "notexample.com" and
  // "example.com" the index is 2, a 't', so there is no match.
  return domain.size() > rp_id.size() && domain.ends_with(rp_id) && domain[domain.size() - rp_id.size() - 1] == '.';
}

asio::awaitable<std::expected<std::string, ClientError>> verify_rp_id(
    Origin origin, std::optional<std::string> rp_id, std::shared_ptr<RelatedOriginsFetcher> fetcher) {
  if (const auto* app = std::get_if<AppOrigin>(&origin)) {
    std::string effective = app->host;
    if (rp_id) {
      // Apps have no related-origins fallback, so a mismatch ends here.
      if (!domain_matches(app->host, *rp_id)) co_return std::unexpected(fail(ClientError::Kind::OriginRpMissmatch));
      effective = *rp_id;
    }
    const auto normalized = normalized_domain(effective);
    if (!normalized || !host::root_domain(*normalized)) co_return std::unexpected(fail(ClientError::Kind::InvalidRpId));
    co_return effective;
  }

  const url::Url& caller = std::get<WebOrigin>(origin).url;
  const auto domain = web_domain(caller);
  if (!domain) co_return std::unexpected(fail(ClientError::Kind::OriginMissingDomain));
  // With no identifier requested the full host is used, not its registrable domain:
  // login.example.com stays as it is.
  std::string effective(*domain);
  if (rp_id) {
    if (!domain_matches(*domain, *rp_id)) {
      // Built before the co_await: g++ 12 destroys temporaries of a co_await operand twice.
      auto check = related_origins_check(caller, std::string(*domain), std::move(*rp_id), std::move(fetcher));
      co_return co_await std::move(check);
    }
    effective = std::move(*rp_id);
  }
  if (auto valid = web_rules(caller, effective); !valid) co_return std::unexpected(valid.error());
  co_return effective;
}

std::string client_data_origin(const Origin& origin) {
  if (const auto* app = std::get_if<AppOrigin>(&origin)) {
    return "android:apk-key-hash:" + encoding::base64url_encode(app->fingerprint);
  }
  // Only slashes at the very end are dropped, so a path, port or query stays in the result.
  std::string text = std::get<WebOrigin>(origin).url.href();
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace passkey
