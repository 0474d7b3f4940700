#pragma once

// The login list's icons for one request: each item's icon is fetched once from the host and
// its answer (bytes, no icon, or a failure) kept for the life of the provider, in memory only.
// Icons come from the host alone: the extension opens no internet connection. The provider
// lives on the main actor; hold it (a shared_ptr) while awaiting.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AutoFillEngine/host_app_bridge.h"

namespace AutoFillEngine {

class FavIconsProviderProtocol {
 public:
  virtual ~FavIconsProviderProtocol() = default;
  // The icon of the item named by `combinedId`, or none. Throws only operation_aborted, to a
  // caller cancelled while it waits.
  virtual asio::awaitable<std::optional<std::vector<std::uint8_t>>> getIcon(std::string combinedId) = 0;
};

class FavIconsProvider final : public FavIconsProviderProtocol {
 public:
  explicit FavIconsProvider(std::shared_ptr<HostAppBridgeProtocol> bridge) : bridge_(std::move(bridge)) {}

  // A cached answer at once; else, for an identifier of exactly two "::" parts, the host's
  // answer, kept (a failure kept as none); none kept for any other identifier. A caller
  // cancelled while it waits gets operation_aborted, and nothing is kept.
  asio::awaitable<std::optional<std::vector<std::uint8_t>>> getIcon(std::string combinedId) override;

 private:
  std::shared_ptr<HostAppBridgeProtocol> bridge_;
  std::unordered_map<std::string, std::optional<std::vector<std::uint8_t>>> cached_icons_;
};

}  // namespace AutoFillEngine
