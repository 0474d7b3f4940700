#pragma once

// A text type for secrets (passwords, keys in base64url, whole exchange payloads): its heap
// buffers are wiped before they go back, like base::SecretBytes. A short text kept inside the
// string object itself (the small-string buffer, up to 15 bytes) is not on the heap and is not
// wiped when the object dies; callers that hold short secrets in long-lived places keep them
// in containers whose own buffers wipe.

#include <string>
#include <string_view>

#include "common/base/secret_bytes.h"

namespace base {

using SecretString = std::basic_string<char, std::char_traits<char>, CleansingAllocator<char>>;

inline SecretString secret_string(std::string_view text) { return SecretString(text.data(), text.size()); }

inline std::string_view view(const SecretString& text) { return std::string_view(text.data(), text.size()); }

}  // namespace base
