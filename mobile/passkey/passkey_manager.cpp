/*
 * Builds the manager, keeps its fetcher slot and words its errors for the host. Registration wraps
 * the host's fetcher in an adapter and swaps it in under the mutex. An operation copies the slot
 * once as it starts, so a later registration does not reach it.
 */
#include "mobile/passkey/passkey_manager.h"

namespace mobile {

std::string passkey_error_message(const PasskeyError& error) {
  return base::case_message(passkey::kind_name(error.kind), error.text);
}

void write_diagnostic_line(std::string_view operation, const PasskeyError& error) {
  const std::string line = "Error in " + std::string(operation) + ": " + passkey_error_message(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

PasskeyResult<std::shared_ptr<PasskeyManager>> PasskeyManager::create() {
  return base::guard([]() -> PasskeyResult<std::shared_ptr<PasskeyManager>> {
    auto runtime = Runtime::create();
    if (!runtime) {
      return std::unexpected(PasskeyError::runtime_error("Error creating runtime: " + runtime.error()));
    }
    // The constructor is private, so make_shared cannot call it; run relies on this shared_ptr
    // ownership for shared_from_this.
    return std::shared_ptr<PasskeyManager>(new PasskeyManager(std::move(*runtime)));
  });
}

PasskeyResult<void> PasskeyManager::register_webauthn_fetcher(std::shared_ptr<MobileWebauthnClientFetcher> fetcher) {
  if (!fetcher) return std::unexpected(base::argument_error("fetcher", "no fetcher object"));
  // Allocated before the lock is taken, so a failed allocation leaves the slot as it was.
  auto adapter = std::make_shared<MobileFetcherAdapter>(std::move(fetcher));
  std::shared_ptr<passkey::RelatedOriginsFetcher> previous;
  {
    std::lock_guard lock(fetcher_mutex_);
    previous = std::exchange(fetcher_, std::move(adapter));
  }
  // `previous` is released here, outside the lock: its host object may do anything when freed.
  return {};
}

std::shared_ptr<passkey::RelatedOriginsFetcher> PasskeyManager::current_fetcher() const {
  std::lock_guard lock(fetcher_mutex_);
  return fetcher_;
}

}  // namespace mobile
