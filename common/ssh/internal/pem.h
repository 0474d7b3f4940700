#pragma once

// The PEM armour (RFC 7468) of OpenSSH private keys, label "OPENSSH PRIVATE KEY".

#include <span>
#include <string_view>

#include "common/base/secret_bytes.h"
#include "common/ssh/codec_error.h"

namespace ssh::pem {

// Reads the first encapsulated document of `text`. Text before its begin line is skipped (a NUL
// byte there is refused); lines end in LF or CR LF and may have any length; only ASCII white
// space may follow the end line. The decoded bytes are wiped when released.
CodecResult<base::SecretBytes> decode(std::string_view text);

// The exact armour: begin line, padded base64 in lines of 70 characters, end line, every line
// ended by LF. Built in one buffer reserved to its final size.
base::SecretBytes encode(std::span<const std::uint8_t> body);

}  // namespace ssh::pem
