// Public keys from hostile input: as a one-line public key, and as a bare blob. A line that
// reads writes back as itself (trailing white space aside); a blob that reads is its own line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/ssh/ssh_key.h"
#include "mobile/ssh/ssh_key_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = ssh::read_public_key_line(text);
  if (line) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && std::string_view(" \t\n\r\v\f").find(trimmed.back()) != std::string_view::npos) {
      trimmed.remove_suffix(1);
    }
    if (ssh::public_key_line(line->key, line->comment) != trimmed) std::abort();
  }
  (void)mobile::SshKeyManager().validate_public_key(text);

  const auto blob = ssh::read_public_blob({data, size});
  if (blob) {
    const auto again = ssh::read_public_key_line(ssh::public_key_line(*blob, ""));
    if (!again || !(again->key == *blob)) std::abort();
  }
  return 0;
}
