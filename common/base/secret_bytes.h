#pragma once

// Byte containers for secrets (private keys, one-time-code secrets, PRF secrets): every buffer
// they ever held is wiped before it goes back to the heap, including the old buffer when the
// vector grows.

#include <openssl/crypto.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace base {

// Zeroes `size` bytes in a way the compiler may not drop. glibc's explicit_bzero is its memset
// behind a barrier; OPENSSL_cleanse stores a word at a time, about four times slower on the
// megabytes of an exchange payload.
inline void wipe(void* p, std::size_t size) noexcept {
#if defined(__GLIBC__)
  explicit_bzero(p, size);
#else
  OPENSSL_cleanse(p, size);
#endif
}

template <class T>
struct CleansingAllocator {
  using value_type = T;

  CleansingAllocator() noexcept = default;
  template <class U>
  CleansingAllocator(const CleansingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  friend bool operator==(const CleansingAllocator&, const CleansingAllocator<U>&) noexcept {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, CleansingAllocator<std::uint8_t>>;

inline SecretBytes secret_bytes(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

}  // namespace base
