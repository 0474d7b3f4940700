#pragma once

// The two text forms the login list compares: the full lower-case form that its search matches
// in, and the NFC form whose code points its title sort orders by. UTF-8 in and out.

#include <string>
#include <string_view>

namespace AutoFillEngine {

// `text` lower-cased by Unicode's full mapping in the root locale (no language's special
// rules), into `out` (whose storage is reused). Bytes that are not UTF-8 are copied as they are.
void lowercaseInto(std::string_view text, std::string& out);
std::string lowercased(std::string_view text);

// Whether `text` is in NFC already (ASCII always is), so that it can be compared as it stands.
bool isNFC(std::string_view text);
// `text` in NFC; text that is not UTF-8 is copied unchanged.
std::string nfc(std::string_view text);

}  // namespace AutoFillEngine
