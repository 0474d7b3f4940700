#pragma once

// PasskeyManager: the core library's object for passkey creation and assertion. It owns a
// current-thread runtime on which its operations run while the caller waits, and the slot of
// the related-origins fetcher a host may register.

#include <asio/awaitable.hpp>

#include <cstdio>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "common/base/error.h"
#include "common/passkey/error/passkey_error.h"
#include "common/passkey/origin/related_origins.h"
#include "mobile/passkey/runtime.h"
#include "mobile/passkey_fetcher/fetcher.h"

namespace mobile {

using passkey::PasskeyError;

template <class T>
using PasskeyResult = base::ApiResult<T, PasskeyError>;

// The message form in which an error crosses to the host: the case name and the text as a
// quoted literal in parentheses, e.g. InvalidUri("Error parsing uri: empty host").
std::string passkey_error_message(const PasskeyError& error);

// Writes "Error in <name>: <message form>" and a line feed to standard output, as one write.
void write_diagnostic_line(std::string_view operation, const PasskeyError& error);

class PasskeyManager : public std::enable_shared_from_this<PasskeyManager> {
 public:
  // A new manager with its runtime and no fetcher; RuntimeError "Error creating runtime: ..."
  // when the runtime cannot be built.
  static PasskeyResult<std::shared_ptr<PasskeyManager>> create();

  PasskeyManager(const PasskeyManager&) = delete;
  PasskeyManager& operator=(const PasskeyManager&) = delete;

  // Keeps `fetcher` (wrapped in the adapter) for the related-origins look-ups of operations that
  // start later, replacing any earlier one. A missing fetcher is the internal error and leaves
  // the slot as it was.
  PasskeyResult<void> register_webauthn_fetcher(std::shared_ptr<MobileWebauthnClientFetcher> fetcher);

  // A new reference to the fetcher in the slot, or none.
  std::shared_ptr<passkey::RelatedOriginsFetcher> current_fetcher() const;

  // Runs one operation: takes the fetcher copy, builds the work from it with `make_work` (whose
  // awaitable must own every argument it uses), drives it on the runtime on the calling thread,
  // and returns its outcome. A failure writes the diagnostic line under `name`; a fault (an
  // exception, a call from inside running work) becomes the internal error and writes none.
  template <class T, class MakeWork>
  PasskeyResult<T> run(std::string_view name, MakeWork&& make_work);

 private:
  explicit PasskeyManager(std::unique_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

  std::unique_ptr<Runtime> runtime_;
  mutable std::mutex fetcher_mutex_;  // held only to copy or replace fetcher_
  std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher_;
};

template <class T, class MakeWork>
PasskeyResult<T> PasskeyManager::run(std::string_view name, MakeWork&& make_work) {
  return base::guard([&]() -> PasskeyResult<T> {
    const std::shared_ptr<PasskeyManager> self = shared_from_this();  // alive for the whole call
    std::shared_ptr<passkey::RelatedOriginsFetcher> fetcher = current_fetcher();
    asio::awaitable<std::expected<T, PasskeyError>> work = make_work(std::move(fetcher));
    std::expected<T, PasskeyError> outcome = runtime_->block_on(std::move(work));
    if (!outcome) {
      write_diagnostic_line(name, outcome.error());
      return std::unexpected(base::ApiError<PasskeyError>(std::move(outcome.error())));
    }
    return std::move(*outcome);
  });
}

}  // namespace mobile
