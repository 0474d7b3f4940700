#include "mobile/passkey/passkey_manager.h"

#include "common/passkey/resolve/resolve.h"
#include "mobile/passkey/operations.h"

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
    return std::shared_ptr<PasskeyManager>(new PasskeyManager(std::move(*runtime)));
  });
}

PasskeyResult<void> PasskeyManager::register_webauthn_fetcher(std::shared_ptr<MobileWebauthnClientFetcher> fetcher) {
  if (!fetcher) return std::unexpected(base::argument_error("fetcher", "no fetcher object"));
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

PasskeyResult<CreatePasskeyIosResponse> PasskeyManager::generate_ios_passkey(CreatePasskeyIosRequest request) {
  return run<CreatePasskeyIosResponse>("generate_passkey_for_ios", [&](auto fetcher) {
    return ios_creation(std::move(request), std::move(fetcher));
  });
}

PasskeyResult<CreatePasskeyResponse> PasskeyManager::generate_passkey(std::string url, std::string request) {
  return run<CreatePasskeyResponse>("generate_passkey", [&](auto fetcher) {
    return web_creation(std::move(url), std::move(request), std::move(fetcher));
  });
}

PasskeyResult<CreatePasskeyResponse> PasskeyManager::generate_passkey_for_android_app(AndroidAppOrigin app,
                                                                                     std::string request) {
  return run<CreatePasskeyResponse>("generate_passkey_for_android_app", [&](auto fetcher) {
    return app_creation(std::move(app), std::move(request), std::move(fetcher));
  });
}

PasskeyResult<CreatePasskeyData> PasskeyManager::parse_create_request(std::string request) {
  return base::guard([&]() -> PasskeyResult<CreatePasskeyData> {
    auto data = creation_data(request);
    if (!data) {
      write_diagnostic_line("parse_create_passkey_data", data.error());
      return std::unexpected(base::ApiError<PasskeyError>(std::move(data.error())));
    }
    return std::move(*data);
  });
}

PasskeyResult<std::string> PasskeyManager::resolve_challenge_for_android(AuthenticateWithPasskeyAndroidRequest request) {
  return run<std::string>("resolve_challenge_for_android", [&](auto fetcher) {
    return passkey::resolve_android_flow(std::move(request), std::move(fetcher));
  });
}

PasskeyResult<std::string> PasskeyManager::resolve_challenge_for_android_app(
    AuthenticateWithPasskeyAndroidAppRequest request) {
  return run<std::string>("resolve_challenge_for_android_app", [&](auto fetcher) {
    return passkey::resolve_android_app_flow(std::move(request), std::move(fetcher));
  });
}

PasskeyResult<AuthenticateWithPasskeyIosResponse> PasskeyManager::resolve_challenge_for_ios(
    AuthenticateWithPasskeyIosRequest request) {
  return run<AuthenticateWithPasskeyIosResponse>("resolve_challenge_for_ios", [&](auto fetcher) {
    return passkey::resolve_ios_flow(std::move(request), std::move(fetcher));
  });
}

}  // namespace mobile
