#pragma once

// The records of SshKeyManager: the key types it generates, the key pair it returns and its
// error family.

#include <cstdint>
#include <string>
#include <string_view>

namespace ssh {

enum class SshKeyType : std::uint8_t { RSA2048, RSA4096, Ed25519 };

struct SshKeyPair {
  std::string public_key;   // the one-line public form
  std::string private_key;  // the PEM-armoured private-key file, encrypted under a pass phrase
  friend bool operator==(const SshKeyPair&, const SshKeyPair&) = default;
};

struct SshKeyError {
  enum Case : std::uint8_t { InvalidPublicKey, InvalidPrivateKey, GenerationFailed, InvalidPassword };
  Case value;
  std::string text;  // the codec's description of the failure

  // The case name and the text quoted in parentheses: InvalidPassword("cryptographic error").
  std::string message() const;
  friend bool operator==(const SshKeyError&, const SshKeyError&) = default;
};

std::string_view case_name(SshKeyError::Case value);

}  // namespace ssh
