// Private-key files from hostile input, read twice: as the text itself, and as container bytes
// in our own armour (so mutations reach the container without breaking the base64). Whatever
// reads must write and read back as the same key; an encrypted file is decrypted through the
// entry after the key derivation, with fixed key and IV bytes (the seeds hold files encrypted
// under those bytes; counter and CBC modes let mutations of the ciphertext reach the section).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/ssh/internal/pem.h"
#include "common/ssh/ssh_key.h"
#include "mobile/ssh/ssh_key_manager.h"

namespace {

constexpr std::uint8_t kKeyMaterialByte = 0x42;

void check_round_trip(const ssh::PrivateKey& key) {
  const auto text = ssh::write_private_key(key);
  if (!text) std::abort();
  const auto again = ssh::read_private_key(ssh::text_of(*text));
  if (!again || !again->key || !(*again->key == key)) std::abort();
  const auto line = ssh::read_public_key_line(ssh::public_key_line(key));
  // A comment with a line break or trailing white space does not survive the one-line form.
  if (line && line->key.blob != key.public_blob()) std::abort();
}

void read(std::string_view text) {
  (void)mobile::SshKeyManager().validate_private_key(text);
  const auto file = ssh::read_private_key(text);
  if (!file) return;
  if (!file->encrypted()) {
    if (!file->key) std::abort();
    check_round_trip(*file->key);
    return;
  }
  if (file->key) std::abort();
  const auto size = ssh::key_material_size(file->cipher_name);
  if (!size) return;
  const base::SecretBytes key_and_iv(*size, kKeyMaterialByte);
  const auto key = ssh::decrypt_with_key_material(*file, key_and_iv);
  if (!key) return;
  if (key->public_blob() != file->public_key.blob) std::abort();
  check_round_trip(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read(std::string_view(reinterpret_cast<const char*>(data), size));
  read(ssh::text_of(ssh::pem::encode({data, size})));
  return 0;
}
