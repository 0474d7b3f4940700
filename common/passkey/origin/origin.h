#pragma once

// Origin verification: may a caller's origin (a web page's URL or an Android app) act for the
// requested relying-party identifier, and which identifier is in effect.

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/passkey/error/passkey_error.h"
#include "common/passkey/origin/related_origins.h"
#include "common/passkey/webauthn/client_error.h"
#include "common/url/url.h"

namespace passkey {

// An Android app as the API names it.
struct AndroidAppOrigin {
  std::string package_name;
  std::vector<std::uint8_t> sha256_cert_fingerprint;
  std::string rp_id;
  friend bool operator==(const AndroidAppOrigin&, const AndroidAppOrigin&) = default;
};

struct WebOrigin {
  url::Url url;
};

// An Android app origin whose record passed check_asset_links.
struct AppOrigin {
  std::string package_name;
  std::array<std::uint8_t, 32> fingerprint{};
  std::string host;  // the record's relying-party identifier
  url::Url asset_link_url;
};

using Origin = std::variant<WebOrigin, AppOrigin>;

// The most registrable labels a related-origins document may bring into play.
inline constexpr std::size_t kMaxRelatedOriginLabels = 5;

// Checks the record (package name, 32-byte fingerprint, an rp id that forms the asset-link URL
// https://<rp id>/.well-known/assetlinks.json and nothing more) and makes the app origin. No
// statement is fetched. Failures are InvalidUri.
std::expected<AppOrigin, PasskeyError> check_asset_links(const AndroidAppOrigin& app);

// The domain after UTS 46 processing as the URL Standard applies it to hosts (ASCII letters
// lower-cased, labels in their "xn--" form); nothing when it is refused or is not a domain.
std::optional<std::string> normalized_domain(std::string_view domain);

// The identifier rule: not "localhost", and a normalised form with a registrable domain.
std::expected<void, ClientError> check_rp_id(std::string_view rp_id);

// True when `domain` equals `rp_id` or ends with "." followed by it (byte for byte).
bool domain_matches(std::string_view domain, std::string_view rp_id);

// The effective relying-party identifier for `origin` and the requested one (or none), with the
// related-origins look-up through `fetcher` when a web origin's domain does not match.
asio::awaitable<std::expected<std::string, ClientError>> verify_rp_id(
    Origin origin, std::optional<std::string> rp_id, std::shared_ptr<RelatedOriginsFetcher> fetcher);

// The "origin" of the client data: the URL without its trailing slashes, or
// "android:apk-key-hash:" and the base64url fingerprint.
std::string client_data_origin(const Origin& origin);

}  // namespace passkey
