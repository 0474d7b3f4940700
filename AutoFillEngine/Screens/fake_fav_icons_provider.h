#pragma once

// A favicon provider for the screens' tests and previews: an icon (or none) per combined
// identifier, an optional delay on a clock before each answer, and a record of every call. It
// keeps no cache, so a row that asks again is seen asking again.
//
//   FakeFavIconsProvider icons;
//   icons.answer("s::i", samples::pngIcon());
//   icons.setDelay(std::chrono::seconds(1), screen.clock());
//   ... icons.calls()  // {"s::i", ...}

#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/fav_icons_provider.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine::testing {

class FakeFavIconsProvider final : public FavIconsProviderProtocol {
 public:
  using Icon = std::optional<std::vector<std::uint8_t>>;

  // The answer for `combinedId` from now on (none for identifiers never given one).
  void answer(std::string combinedId, Icon icon) { icons_[std::move(combinedId)] = std::move(icon); }
  // Waits `delay` on `clock` (which must outlive the provider) before each answer.
  void setDelay(dispatch::Duration delay, dispatch::Clock& clock) {
    delay_ = delay;
    clock_ = &clock;
  }
  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t count(const std::string& combinedId) const {
    std::size_t n = 0;
    for (const auto& c : calls_) n += c == combinedId;
    return n;
  }

  // A wait cancelled by the caller ends with operation_aborted, as the real provider's does.
  asio::awaitable<Icon> getIcon(std::string combinedId) override {
    calls_.push_back(combinedId);
    auto it = icons_.find(combinedId);
    Icon icon = it == icons_.end() ? Icon{} : it->second;
    return answerAfterDelay(std::move(icon), delay_, clock_);
  }

 private:
  static asio::awaitable<Icon> answerAfterDelay(Icon icon, dispatch::Duration delay, dispatch::Clock* clock) {
    if (clock != nullptr && delay > dispatch::Duration::zero()) co_await dispatch::async_sleep(*clock, delay);
    co_return icon;
  }

  std::map<std::string, Icon, std::less<>> icons_;
  dispatch::Duration delay_{};
  dispatch::Clock* clock_ = nullptr;
  std::vector<std::string> calls_;
};

}  // namespace AutoFillEngine::testing
