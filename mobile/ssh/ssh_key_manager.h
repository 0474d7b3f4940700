#pragma once

// SshKeyManager: the core library's object that generates SSH key pairs, removes the pass
// phrase from OpenSSH private keys and checks SSH private and public key texts. Stateless; any
// thread may call it. Besides its SshKeyError cases, every operation fails with the internal
// error for an argument it cannot read (a text that is not UTF-8, a key type outside its cases)
// or an unexpected fault.

#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/ssh/records.h"

namespace mobile {

using ssh::SshKeyError;
using ssh::SshKeyPair;
using ssh::SshKeyType;

template <class T>
using SshKeyResult = base::ApiResult<T, SshKeyError>;

class SshKeyManager {
 public:
  // A new key of `key_type` whose comment is `comment` with LF and CR made spaces and white
  // space trimmed. With a pass phrase the private key is encrypted ("aes256-ctr", "bcrypt", 16
  // rounds); an empty one fails with GenerationFailed("cryptographic error").
  SshKeyResult<SshKeyPair> generate_ssh_key(std::string_view comment, SshKeyType key_type,
                                            std::optional<std::string_view> passphrase) const;

  // The key of `encrypted_key`, unencrypted, in the private key form; a key that is not
  // encrypted comes back re-encoded whatever the password. InvalidPrivateKey for a text that is
  // no private key, or whose bcrypt rounds exceed 1024 (decryption would take that many times
  // about 10 ms); InvalidPassword for every failure of the decryption.
  SshKeyResult<std::string> decrypt_private_key(std::string_view encrypted_key, std::string_view password) const;

  // Whether `key` reads as a private key; an encrypted key is valid without its pass phrase.
  SshKeyResult<void> validate_private_key(std::string_view key) const;

  // Whether `key` reads as a one-line public key (a final line break ignored).
  SshKeyResult<void> validate_public_key(std::string_view key) const;
};

}  // namespace mobile
