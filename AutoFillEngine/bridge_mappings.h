#pragma once

// How the host bridge reads the relay service's replies. Pure functions over outside input:
// each returns the engine's value or throws the engine's error (AutoFillError, or
// CoreError<Core::DecodingError> for JSON that does not decode).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/records.h"

namespace AutoFillEngine {

// The parts of `text` between the occurrences of "::", found left to right ("a:::b" gives "a"
// and ":b"; "::::" gives three empty parts).
std::vector<std::string> splitCombinedId(std::string_view text);

// The logins of an items reply: none for no text; notUTF8String("requestLoginItems()").
std::vector<Core::BridgedLogin> mapLoginItems(const std::optional<std::string>& reply);

// One item's credentials: credentialsNotFound(shareId, itemId) for no text;
// notUTF8String("requestCredentials(combinedId:)").
Core::BridgedCredentials mapCredentials(const std::string& shareId, const std::string& itemId,
                                        const std::optional<std::string>& reply);

// An icon data URL's bytes, the strict base64 after the first ";base64,": nothing for no text;
// failedToParseBase64ImageUrl(shareId, itemId) without the marker or with bad base64.
std::optional<std::vector<std::uint8_t>> mapFavIcon(const std::string& shareId, const std::string& itemId,
                                                    const std::optional<std::string>& reply);

}  // namespace AutoFillEngine
