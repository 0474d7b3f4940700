#pragma once

// What the codec takes from OpenSSL beyond the EVP keys: checks on key parts that need its
// arithmetic, and random bytes.

#include <cstdint>
#include <span>

#include "common/ssh/codec_error.h"
#include "common/ssh/ssh_key.h"

namespace ssh::openssl_keys {

// Random bytes from the calling thread's generator; "random number generator failure".
CodecResult<void> fill_random(std::span<std::uint8_t> out);

// An uncompressed point on `curve` (not the point at infinity).
CodecResult<void> check_point(Curve curve, std::span<const std::uint8_t> point);

// A private scalar with 1 <= d < the curve's order.
CodecResult<void> check_scalar(Curve curve, std::span<const std::uint8_t> scalar);

}  // namespace ssh::openssl_keys
