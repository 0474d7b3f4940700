#pragma once

// Offered object KeltoGzip (stateless; hold it in a std::shared_ptr where a shared handle is
// wanted): inflates a whole gzip stream held in memory, refusing more than 10485760 bytes of
// output. What happens at member boundaries and after the last member is the inflater's rule
// (common/compression/inflate.h): every member is appended, zero bytes at the end are ignored,
// anything else there fails.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace mobile {

struct GunzipError {
  enum Case : std::uint8_t { Decompress, OutputTooBig };
  Case value;
  std::string text;  // Decompress: the decoder's text
  // `Decompress("<text>")` (quoted as a literal) or "OutputTooBig".
  std::string message() const;
  friend bool operator==(const GunzipError&, const GunzipError&) = default;
};

inline constexpr std::size_t kGunzipMaxOutput = 10485760;

// The operation with its cap as a parameter, for tests and the fuzz target.
base::ApiResult<std::vector<std::uint8_t>, GunzipError> gunzip_capped(std::span<const std::uint8_t> input,
                                                                      std::size_t cap);

class KeltoGzip {
 public:
  // The inflated bytes (possibly none), `Decompress` for input that is not a sound gzip stream
  // (running out of memory included), `OutputTooBig` past 10485760 bytes.
  base::ApiResult<std::vector<std::uint8_t>, GunzipError> gunzip(std::span<const std::uint8_t> input) const {
    return gunzip_capped(input, kGunzipMaxOutput);
  }
};

}  // namespace mobile
