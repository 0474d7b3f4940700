#pragma once

// Punycode (RFC 3492) encoding of one domain label, for labels longer than ICU's UTS 46 code
// will encode (1,000 code points): the URL Standard sets no such limit.

#include <optional>
#include <string>
#include <string_view>

namespace url::internal {

// The Punycode of a label given as UTF-8 (valid, as UTS 46 processing leaves it), without the
// "xn--" prefix; nothing when the input is not valid UTF-8 or the encoding would overflow.
std::optional<std::string> punycode_encode(std::string_view label);

}  // namespace url::internal
