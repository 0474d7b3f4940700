#pragma once

// Request files of kelto-autofill-sim: the system channel's request message, with two
// conveniences that a site's side of a passkey request needs:
//
// - "clientData": {"challenge": B64URL, "origin": TEXT} in place of "clientDataHash" (in a
//   passkey request or the list's "parameters"): the simulator writes the clientDataJSON as a
//   browser does ({"type":"webauthn.create"|"webauthn.get","challenge":...,"origin":...,
//   "crossOrigin":false}) and hands on its SHA-256;
// - PRF values as a site gives them ("prf": {"eval": {"first": B64URL, "second": B64URL},
//   "evalByCredential": {CREDENTIAL-ID: {...}}}): hashed as a WebAuthn client does, SHA-256 of
//   "WebAuthn PRF", one zero byte and the value, and handed on as the system's salts
//   ("inputValues", "perCredentialInputValues"). Each salt is then 32 bytes, which the
//   extension passes to the passkey manager unchanged.
//
// The file is then read by the channel's own codec, so its errors name the member.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/authentication_services/system_channel_codec.h"

namespace autofill_simulator {

struct RequestFile {
  authentication_services::ProviderRequestMessage message;
  std::string line;                           // what goes over the channel
  std::optional<std::string> clientDataJSON;  // written from "clientData"
};

// The request in `text`; an error is one line naming the member.
std::expected<RequestFile, std::string> readRequest(std::string_view text);
// The same from a file (at most 1 MiB).
std::expected<RequestFile, std::string> readRequestFile(const std::filesystem::path& path);

// SHA-256("WebAuthn PRF" || 0x00 || value): the salt a WebAuthn client makes of a site's value.
std::vector<std::uint8_t> prfSaltOfSiteValue(std::span<const std::uint8_t> value);

}  // namespace autofill_simulator
