/*
 * Turns raw reply text into engine records and icon bytes. The two JSON readers keep one order:
 * absent text, then a UTF-8 check, then Core's decoder, so the decoder is only given well-formed
 * text. The icon reader skips the UTF-8 check, as it only looks for a marker and decodes what
 * follows.
 */
#include "AutoFillEngine/bridge_mappings.h"

#include <unicode/utf8.h>

#include "AutoFillEngine/errors.h"
#include "common/encoding/base64.h"

namespace AutoFillEngine {
namespace {

bool isUTF8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  // U8_NEXT works with int32_t offsets. A size that does not fit changes in the cast and fails
  // this comparison, so such text counts as not UTF-8.
  if (static_cast<std::size_t>(length) != text.size()) return false;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // Moves i past one code point and sets c negative for an ill-formed sequence.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> splitCombinedId(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t separator = text.find("::", start);
    if (separator == std::string_view::npos) {
      // The tail is added even when empty, so the result has at least one part: "" gives one empty
      // part and "a::" gives "a" and "".
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, separator - start));
    start = separator + 2;
  }
}

std::vector<Core::BridgedLogin> mapLoginItems(const std::optional<std::string>& reply) {
  if (!reply) return {};
  if (!isUTF8(*reply)) throw AutoFillError::notUTF8String("requestLoginItems()");
  auto logins = Core::decodeBridgedLogins(*reply);
  // The next line dereferences the result, so this call must not return.
  if (!logins) throwCoreError(logins.error());
  return std::move(*logins);
}

Core::BridgedCredentials mapCredentials(const std::string& shareId, const std::string& itemId,
                                        const std::optional<std::string>& reply) {
  if (!reply) throw AutoFillError::credentialsNotFound(shareId, itemId);
  if (!isUTF8(*reply)) throw AutoFillError::notUTF8String("requestCredentials(combinedId:)");
  auto credentials = Core::decodeBridgedCredentials(*reply);
  if (!credentials) throwCoreError(credentials.error());
  return std::move(*credentials);
}

std::optional<std::vector<std::uint8_t>> mapFavIcon(const std::string& shareId, const std::string& itemId,
                                                    const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  static constexpr std::string_view kMarker = ";base64,";
  std::size_t marker = reply->find(kMarker);
  if (marker == std::string::npos) throw AutoFillError::failedToParseBase64ImageUrl(shareId, itemId);
  // In "data:image/png;base64,AAEC" the marker is at 14 and the payload starts at 14 + 8 = 22.
  auto bytes = encoding::base64_decode(std::string_view(*reply).substr(marker + kMarker.size()));
  if (!bytes) throw AutoFillError::failedToParseBase64ImageUrl(shareId, itemId);
  return bytes;
}

}  // namespace AutoFillEngine
