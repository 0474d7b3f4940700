#include "AutoFillEngine/fav_icons_provider.h"

#include "AutoFillEngine/bridge_mappings.h"

#include <asio/error.hpp>

#include <system_error>

namespace AutoFillEngine {

asio::awaitable<std::optional<std::vector<std::uint8_t>>> FavIconsProvider::getIcon(std::string combinedId) {
  if (auto it = cached_icons_.find(combinedId); it != cached_icons_.end()) co_return it->second;
  auto parts = splitCombinedId(combinedId);
  if (parts.size() != 2) {
    cached_icons_[combinedId] = std::nullopt;
    co_return std::nullopt;
  }
  auto bridge = bridge_;
  std::optional<std::vector<std::uint8_t>> icon;
  try {
    icon = co_await bridge->getFavIcon(parts[0], parts[1]);
  } catch (const std::system_error& e) {
    // The caller was cancelled (its row went away): that is no answer of the host's, so nothing
    // is kept and the next call asks again.
    if (e.code() == asio::error::operation_aborted) throw;
    icon = std::nullopt;
  } catch (...) {
    icon = std::nullopt;  // a failed fetch is remembered as no icon, and not retried
  }
  // A second call for the same item during the wait fetched too: the answer stored last wins.
  cached_icons_[combinedId] = icon;
  co_return icon;
}

}  // namespace AutoFillEngine
