// The assertion flows on hostile input: request JSON, the origin or app record, and the stored
// passkey bytes. Layout: byte 0 picks the flow (Android web, Android app, AutoFill); byte 1 bit 0
// picks a valid built-in stored passkey instead of the input's; then the request text up to a
// 0xFF byte (never part of UTF-8 text), then the stored bytes.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/passkey/generate/generate.h"
#include "common/passkey/resolve/resolve.h"

namespace {

template <class T>
T run(asio::awaitable<T> work) {
  asio::io_context context;
  std::optional<T> out;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr e, T v) {
    if (e) std::abort();  // a flow must answer with an error, never throw
    out = std::move(v);
  });
  context.run();
  return std::move(*out);
}

const passkey::Bytes& built_in_passkey() {
  static const passkey::Bytes stored = [] {
    passkey::CreationOptions o;
    o.rp = {"example.com", "Example"};
    o.user = {{1}, "u", "U"};
    o.extensions = passkey::ExtensionInputs{std::nullopt, passkey::PrfInputs{}, std::nullopt};
    auto work = passkey::generate(passkey::WebOrigin{*url::Url::parse("https://example.com")}, std::move(o), "example.com",
                                  std::nullopt, nullptr);
    auto g = run(std::move(work));
    if (!g) std::abort();
    return passkey::Bytes(g->passkey.begin(), g->passkey.end());
  }();
  return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flow = data[0] % 3;
  const bool built_in = (data[1] & 1) != 0;
  const uint8_t* begin = data + 2;
  const uint8_t* end = data + size;
  const uint8_t* split = std::find(begin, end, 0xFF);
  std::string request(begin, split);
  passkey::Bytes stored = built_in ? built_in_passkey() : passkey::Bytes(split == end ? end : split + 1, end);

  switch (flow) {
    case 0: {
      auto r = run(passkey::resolve_android_flow({"https://example.com", request, stored, std::nullopt}, nullptr));
      if (r && r->empty()) std::abort();
      break;
    }
    case 1: {
      // The request text doubles as the app's relying-party identifier's source of hostile text.
      const std::string rp_id = request.substr(0, std::min<std::size_t>(request.size(), 64));
      passkey::AuthenticateWithPasskeyAndroidAppRequest app{{"com.example", passkey::Bytes(32, 1), rp_id}, request, stored};
      (void)run(passkey::resolve_android_app_flow(app, nullptr));
      app.app.rp_id = "example.com";
      (void)run(passkey::resolve_android_app_flow(app, nullptr));
      break;
    }
    default: {
      passkey::AuthenticateWithPasskeyIosRequest ios{request, stored, passkey::Bytes(32, 2),
                                                     passkey::AuthenticatePasskeyPrfIosValues{passkey::Bytes(32, 3), std::nullopt}};
      (void)run(passkey::resolve_ios_flow(ios, nullptr));
      break;
    }
  }
  return 0;
}
