#pragma once

// bcrypt-pbkdf: the key derivation of encrypted OpenSSH private keys (a PBKDF2-like loop whose
// pseudo-random function is bcrypt's expensive Blowfish key schedule over SHA-512 digests).

#include <cstdint>
#include <span>

namespace ssh {

// The largest output bcrypt-pbkdf defines: 32 output blocks of 32 bytes.
inline constexpr std::size_t kBcryptPbkdfMaxOutput = 1024;

// Fills `out` with bcrypt-pbkdf(password, salt, rounds). Refuses (returns false, `out`
// untouched) an empty password, an empty salt, 0 rounds and an output of 0 or more than
// kBcryptPbkdfMaxOutput bytes. Runs in time linear in `rounds` times the output blocks; callers
// that take `rounds` from outside input bound it first.
[[nodiscard]] bool bcrypt_pbkdf(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                std::uint32_t rounds, std::span<std::uint8_t> out);

}  // namespace ssh
