// The system channel's codec on arbitrary lines, in both directions. A line that decodes is
// written again and read back: the second writing must equal the first (nothing is lost or
// altered between the two sides).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/authentication_services/system_channel_codec.h"

namespace {

template <class Decode>
void roundTrip(std::string_view line, Decode decode) {
  auto first = decode(line);
  if (!first) {
    if (first.error().reason.empty()) std::abort();  // every refusal says why
    return;
  }
  const std::string written = authentication_services::encodeLine(*first);
  auto second = decode(written);
  if (!second || authentication_services::encodeLine(*second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  roundTrip(line, [](std::string_view l) { return authentication_services::decodeMessageToExtension(l); });
  roundTrip(line, [](std::string_view l) { return authentication_services::decodeMessageFromExtension(l); });
  return 0;
}
