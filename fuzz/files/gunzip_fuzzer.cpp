// gunzip with a small cap: never more than the cap comes back, and every failure is one of
// the two cases with a message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mobile/gzip/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kCap = 64 * 1024;
  auto out = mobile::gunzip_capped(std::span(data, size), kCap);
  if (out) {
    if (out->size() > kCap || out->capacity() > kCap + 1) __builtin_trap();
    return 0;
  }
  const auto* gunzip = std::get_if<mobile::GunzipError>(&out.error());
  if (gunzip == nullptr || gunzip->message().empty()) __builtin_trap();
  if (gunzip->value == mobile::GunzipError::Decompress && gunzip->text.empty()) __builtin_trap();
  return 0;
}
