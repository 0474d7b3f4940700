#pragma once

// How kelto-autofill-sim reports an ending: its first line, which holds no secret, and the
// passkey credentials as the site receives them.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/authentication_services/system_channel_codec.h"

namespace autofill_simulator {

// "completed: password for \"ada@example.com\", 28 characters", "completed: oneTimeCode, 6
// digits", "completed: passkeyAssertion for shop.example.org, credential AbC...",
// "cancelled: ASExtensionErrorDomain 1 (<its description>)".
std::string firstLine(const authentication_services::MessageFromExtension& ending);

// A passkey registration or assertion as the site receives it (the JSON form of a
// PublicKeyCredential: id, rawId, type, response, authenticatorAttachment,
// clientExtensionResults), with the clientDataJSON that the simulator wrote; none for another
// ending.
std::optional<nlohmann::ordered_json> webauthnJSON(const authentication_services::MessageFromExtension& ending,
                                                   const std::string& clientDataJSON);

}  // namespace autofill_simulator
