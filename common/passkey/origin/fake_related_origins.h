#pragma once

// A related-origins fetcher for tests: answers at once with a fixed answer, or fails, and
// records the URLs asked for.

#include <optional>
#include <string>
#include <vector>

#include "common/passkey/origin/related_origins.h"

namespace passkey {

class FakeRelatedOrigins final : public RelatedOriginsFetcher {
 public:
  explicit FakeRelatedOrigins(std::optional<RelatedOriginsAnswer> answer) : answer_(std::move(answer)) {}

  asio::awaitable<std::optional<RelatedOriginsAnswer>> fetch(std::string url) override {
    urls.push_back(std::move(url));
    co_return answer_;
  }

  std::vector<std::string> urls;

 private:
  std::optional<RelatedOriginsAnswer> answer_;
};

}  // namespace passkey
