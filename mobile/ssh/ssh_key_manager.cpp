/*
 * Each operation runs inside base::guard, refuses unreadable arguments first, and then passes the
 * work to the ssh functions, turning their CodecError into the SshKeyError case that fits the
 * failed step. Generation builds a key and writes both texts from it; decryption reads a file,
 * decrypts it if needed and writes it again in plain form. The two validations stop after reading
 * and drop what was read.
 */
#include "mobile/ssh/ssh_key_manager.h"

#include <utility>

#include "common/ssh/ssh_key.h"
#include "common/url/unicode.h"

namespace mobile {
namespace {

// Empty means readable. Otherwise `name` ends up in the message, as in "argument comment: not
// valid UTF-8".
std::optional<base::InternalError> unreadable_text(std::string_view name, std::string_view text) {
  if (url::is_valid_utf8(text)) return std::nullopt;
  return base::argument_error(name, "not valid UTF-8");
}

// Index 0 picks the SshKeyError side of the error; internal errors are returned through a plain
// std::unexpected instead. Of the codec's error only the description is kept.
template <class T>
SshKeyResult<T> failure(SshKeyError::Case value, ssh::CodecError error) {
  return SshKeyResult<T>(std::unexpect, std::in_place_index<0>, SshKeyError{value, std::move(error.description)});
}

// A view without a copy: `s` must outlive the span.
std::span<const std::uint8_t> utf8_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

SshKeyResult<SshKeyPair> SshKeyManager::generate_ssh_key(std::string_view comment, SshKeyType key_type,
                                                         std::optional<std::string_view> passphrase) const {
  return base::guard([&]() -> SshKeyResult<SshKeyPair> {
    if (auto e = unreadable_text("comment", comment)) return std::unexpected(*e);
    if (passphrase) {
      if (auto e = unreadable_text("passphrase", *passphrase)) return std::unexpected(*e);
    }
    // Needed before the choice below, where any value other than Ed25519 and RSA2048 would give a
    // 4096-bit RSA key.
    auto type = base::enum_from_int("key_type", "SshKeyType", static_cast<std::int64_t>(key_type),
                                    {SshKeyType::RSA2048, SshKeyType::RSA4096, SshKeyType::Ed25519});
    if (!type) return std::unexpected(type.error());

    auto key = *type == SshKeyType::Ed25519 ? ssh::generate_ed25519({})
                                            : ssh::generate_rsa(*type == SshKeyType::RSA2048 ? 2048 : 4096, {});
    if (!key) return failure<SshKeyPair>(SshKeyError::GenerationFailed, std::move(key.error()));
    // Set before either text is written, so that both are made from the key with its cleaned
    // comment.
    key->comment = ssh::clean_comment(comment);
    std::string public_key = ssh::public_key_line(*key);
    // Presence decides, not length: an empty pass phrase still takes the encrypting branch.
    auto text = passphrase ? ssh::write_encrypted_private_key(*key, utf8_bytes(*passphrase))
                           : ssh::write_private_key(*key);
    if (!text) return failure<SshKeyPair>(SshKeyError::GenerationFailed, std::move(text.error()));
    return SshKeyPair{std::move(public_key), ssh::text_of(*text)};
  });
}

SshKeyResult<std::string> SshKeyManager::decrypt_private_key(std::string_view encrypted_key,
                                                             std::string_view password) const {
  return base::guard([&]() -> SshKeyResult<std::string> {
    if (auto e = unreadable_text("encrypted_key", encrypted_key)) return std::unexpected(*e);
    if (auto e = unreadable_text("password", password)) return std::unexpected(*e);
    auto file = ssh::read_private_key(encrypted_key);
    if (!file) return failure<std::string>(SshKeyError::InvalidPrivateKey, std::move(file.error()));
    std::optional<ssh::PrivateKey> decrypted;
    if (file->encrypted()) {
      // Refused before anything is derived: the file names the work.
      if (auto over = ssh::rounds_over_limit(*file)) return failure<std::string>(SshKeyError::InvalidPrivateKey, *over);
      auto key = ssh::decrypt(*file, utf8_bytes(password));
      if (!key) return failure<std::string>(SshKeyError::InvalidPassword, std::move(key.error()));
      decrypted = std::move(*key);
    }
    // Refers to the local decrypted key or to the one inside `file`; both live until the text is
    // written. For an unencrypted file the password has no effect beyond its UTF-8 check.
    const ssh::PrivateKey& key = decrypted ? *decrypted : *file->key;
    auto text = ssh::write_private_key(key);
    if (!text) return failure<std::string>(SshKeyError::InvalidPrivateKey, std::move(text.error()));
    return ssh::text_of(*text);
  });
}

SshKeyResult<void> SshKeyManager::validate_private_key(std::string_view key) const {
  return base::guard([&]() -> SshKeyResult<void> {
    if (auto e = unreadable_text("key", key)) return std::unexpected(*e);
    // The bcrypt rounds are not looked at here, so a key that passes can still be refused by
    // decrypt_private_key.
    auto file = ssh::read_private_key(key);
    if (!file) return failure<void>(SshKeyError::InvalidPrivateKey, std::move(file.error()));
    return {};
  });
}

SshKeyResult<void> SshKeyManager::validate_public_key(std::string_view key) const {
  return base::guard([&]() -> SshKeyResult<void> {
    if (auto e = unreadable_text("key", key)) return std::unexpected(*e);
    auto line = ssh::read_public_key_line(key);
    if (!line) return failure<void>(SshKeyError::InvalidPublicKey, std::move(line.error()));
    return {};
  });
}

}  // namespace mobile
