// The host bridge's reply mappings on arbitrary texts: the first byte picks the reply (items,
// credentials, icon) and whether it has a text. The engine's own errors are the only outcome
// besides a value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "AutoFillEngine/bridge_mappings.h"
#include "AutoFillEngine/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::optional<std::string> reply;
  if (!(selector & 0x80)) reply.emplace(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (selector % 4) {
      case 0:
        (void)AutoFillEngine::mapLoginItems(reply);
        break;
      case 1:
        (void)AutoFillEngine::mapCredentials("share", "item", reply);
        break;
      case 2: {
        auto icon = AutoFillEngine::mapFavIcon("share", "item", reply);
        if (icon && (!reply || reply->find(";base64,") == std::string::npos)) std::abort();
        break;
      }
      default: {
        auto parts = AutoFillEngine::splitCombinedId(reply.value_or(""));
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "::" : "") + parts[i];
        if (joined != reply.value_or("")) std::abort();  // splitting loses nothing
        break;
      }
    }
  } catch (const AutoFillEngine::AutoFillError&) {
  } catch (const AutoFillEngine::CoreError<Core::DecodingError>&) {
  }
  return 0;
}
