#pragma once

// The callback through which a host platform fetches related origins for the passkey manager,
// and the adapter in which the manager keeps the host's implementation.

#include <asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/passkey/origin/related_origins.h"

namespace mobile {

struct MobileWebauthnDomainsResponse {
  std::vector<std::string> origins;
  std::optional<std::string> final_url;
  friend bool operator==(const MobileWebauthnDomainsResponse&, const MobileWebauthnDomainsResponse&) = default;
};

struct MobileFetchError {
  enum class Kind { CannotFetch = 1, NotFound = 2 };
  Kind kind = Kind::CannotFetch;
  std::string message;
  friend bool operator==(const MobileFetchError&, const MobileFetchError&) = default;
};

using MobileFetchResult = std::expected<MobileWebauthnDomainsResponse, MobileFetchError>;

// The completion handed to the host with each fetch. Copies share one state: the first call
// completes the fetch and later calls are ignored; when the last copy goes away uncalled, the
// fetch completes as failed, so a dropped call never leaves its caller waiting. Any thread may
// call it, also from inside fetch itself.
class FetchCompletion {
 public:
  // `deliver` receives the result, or nothing when every copy was dropped uncalled.
  using Deliver = std::move_only_function<void(std::optional<MobileFetchResult>)>;
  explicit FetchCompletion(Deliver deliver);

  void operator()(MobileFetchResult result) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Implemented by the host. `fetch` should return at once and complete later, exactly once, from
// any thread but the one that called it: that thread waits for the completion.
class MobileWebauthnClientFetcher {
 public:
  virtual ~MobileWebauthnClientFetcher() = default;
  virtual void fetch(std::string url, FetchCompletion completion) = 0;
};

// A handle to a fetcher implemented inside the core library, offering the same fetch.
class MobileWebauthnClientFetcherImpl final : public MobileWebauthnClientFetcher {
 public:
  explicit MobileWebauthnClientFetcherImpl(std::shared_ptr<MobileWebauthnClientFetcher> inner);
  void fetch(std::string url, FetchCompletion completion) override;

 private:
  std::shared_ptr<MobileWebauthnClientFetcher> inner_;
};

// The core-side wrapper: calls the host's fetch and waits for its completion. Every failure
// (a MobileFetchError, a completion dropped, an exception out of fetch) is a failed fetch whose
// message is not kept.
class MobileFetcherAdapter final : public passkey::RelatedOriginsFetcher {
 public:
  explicit MobileFetcherAdapter(std::shared_ptr<MobileWebauthnClientFetcher> host);
  asio::awaitable<std::optional<passkey::RelatedOriginsAnswer>> fetch(std::string url) override;

 private:
  std::shared_ptr<MobileWebauthnClientFetcher> host_;
};

}  // namespace mobile
