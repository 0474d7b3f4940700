#pragma once

// The hashes, MACs and random bytes the core library takes from OpenSSL, behind one small
// interface so modules do not each repeat the EVP calls.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace crypto {

enum class HashAlgorithm { Sha1, Sha256, Sha512 };

// Output length in bytes: 20, 32 or 64.
std::size_t digest_size(HashAlgorithm algorithm);

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> sha256(std::string_view data);

std::vector<std::uint8_t> hash(HashAlgorithm algorithm, std::span<const std::uint8_t> data);

// HMAC of `data` under `key` (any length, including empty).
std::vector<std::uint8_t> hmac(HashAlgorithm algorithm, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> data);

// Fills `out` from the operating system's CSPRNG (OpenSSL RAND_bytes). Throws std::runtime_error
// when the generator fails, which callers at the API boundary turn into the internal error.
void random_bytes(std::span<std::uint8_t> out);

// Compares in time that depends only on the lengths.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace crypto
