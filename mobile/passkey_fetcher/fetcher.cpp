#include "mobile/passkey_fetcher/fetcher.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace mobile {

struct FetchCompletion::State {
  explicit State(Deliver d) : deliver(std::move(d)) {}
  ~State() {
    if (!called.exchange(true)) deliver(std::nullopt);
  }
  std::atomic<bool> called{false};
  Deliver deliver;
};

FetchCompletion::FetchCompletion(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void FetchCompletion::operator()(MobileFetchResult result) const {
  if (state_->called.exchange(true)) return;
  state_->deliver(std::move(result));
}

MobileWebauthnClientFetcherImpl::MobileWebauthnClientFetcherImpl(std::shared_ptr<MobileWebauthnClientFetcher> inner)
    : inner_(std::move(inner)) {}

void MobileWebauthnClientFetcherImpl::fetch(std::string url, FetchCompletion completion) {
  inner_->fetch(std::move(url), std::move(completion));
}

MobileFetcherAdapter::MobileFetcherAdapter(std::shared_ptr<MobileWebauthnClientFetcher> host) : host_(std::move(host)) {}

asio::awaitable<std::optional<passkey::RelatedOriginsAnswer>> MobileFetcherAdapter::fetch(std::string url) {
  auto initiate = [host = host_](auto handler, std::string url) {
    // The completion may come from any thread: it hands the result to the awaiting coroutine's
    // executor, and keeps that executor's work counted until then.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    FetchCompletion completion(
        [handler = std::move(handler), work = std::move(work)](std::optional<MobileFetchResult> result) mutable {
          auto executor = work.get_executor();
          // The work is released by the handler, on the awaiting thread: released here, it could
          // end the executor's last work after the awaiting call has already moved on.
          asio::post(executor, [handler = std::move(handler), work = std::move(work), result = std::move(result)]() mutable {
            work.reset();
            std::move(handler)(std::move(result));
          });
        });
    try {
      host->fetch(std::move(url), completion);
    } catch (...) {
      completion(std::unexpected(MobileFetchError{MobileFetchError::Kind::CannotFetch, {}}));
    }
  };
  std::optional<MobileFetchResult> outcome =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<MobileFetchResult>)>(
          std::move(initiate), asio::use_awaitable, std::move(url));
  if (!outcome || !*outcome) co_return std::nullopt;
  co_return passkey::RelatedOriginsAnswer{std::move((*outcome)->origins), std::move((*outcome)->final_url)};
}

}  // namespace mobile
