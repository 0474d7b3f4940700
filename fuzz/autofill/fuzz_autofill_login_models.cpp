// Login rows from decoded logins with any 64-bit times: the first 40 bytes give the four times
// of a login and its passkey and the "now" they are seen from; the rest is read as the host's
// logins text. A row's date text is absent or made of the absolute date, "\n(", the relative
// one and ")".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/models.h"
#include "AutoFillEngine/wall_clock.h"

namespace {

std::int64_t take(const uint8_t*& data, size_t& size) {
  std::int64_t value = 0;
  std::size_t n = size < sizeof value ? size : sizeof value;
  if (n == 0) return value;  // the empty input may come without a buffer
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void check(const std::optional<std::string>& text) {
  if (!text) return;
  auto open = text->find("\n(");
  if (open == std::string::npos || text->back() != ')') std::abort();
}

void checkModel(const AutoFillEngine::LoginUiModel& model, const Core::BridgedLogin& login) {
  if (model.id != login.shareId + "::" + login.itemId) std::abort();
  if (model.lastAutofilledDate.has_value() != (login.lastUseTime >= 1)) std::abort();
  if (model.lastAutofilledDateString && !model.lastAutofilledDate) std::abort();
  if (model.passkeys.size() != login.passkeys.size()) std::abort();
  check(model.creationDateString);
  check(model.modificationDateString);
  check(model.lastAutofilledDateString);
  for (const auto& passkey : model.passkeys) {
    if (!passkey.creationDateString.empty()) check(passkey.creationDateString);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool formatting = (AutoFillEngine::setDateFormattingLocale("en_US", "UTC"), true);
  (void)formatting;
  Core::BridgedLogin login;
  login.shareId = "share";
  login.itemId = "item";
  login.createTime = take(data, size);
  login.modifyTime = take(data, size);
  login.lastUseTime = take(data, size);
  Core::BridgedPasskey passkey;
  passkey.createTime = take(data, size);
  login.passkeys.push_back(passkey);
  AutoFillEngine::ScopedFixedNow now(AutoFillEngine::Date(std::chrono::seconds(take(data, size))));
  checkModel(AutoFillEngine::makeLoginUiModel(login, 0), login);
  auto logins = Core::decodeBridgedLogins(size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view());
  if (logins) {
    for (const auto& decoded : *logins) checkModel(AutoFillEngine::makeLoginUiModel(decoded, 1), decoded);
  }
  return 0;
}
