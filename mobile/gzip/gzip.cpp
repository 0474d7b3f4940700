/*
 * Inflates gzip input up to a given cap and sorts the inflater's errors into the two cases the
 * host knows.
 */
#include "mobile/gzip/gzip.h"

#include "common/compression/inflate.h"

namespace mobile {

std::string GunzipError::message() const {
  // Only Decompress carries a text, so OutputTooBig is printed as its bare name.
  return value == OutputTooBig ? "OutputTooBig" : base::case_message("Decompress", text);
}

base::ApiResult<std::vector<std::uint8_t>, GunzipError> gunzip_capped(std::span<const std::uint8_t> input,
                                                                      std::size_t cap) {
  using R = base::ApiResult<std::vector<std::uint8_t>, GunzipError>;
  return base::guard([&]() -> R {
    auto out = compression::inflate_capped(input, compression::Framing::gzip, cap);
    if (out) return std::move(*out);
    // Only too_big is singled out; other kinds become Decompress with the inflater's text.
    if (out.error().kind == compression::InflateError::too_big) return std::unexpected(GunzipError{GunzipError::OutputTooBig, {}});
    return std::unexpected(GunzipError{GunzipError::Decompress, std::move(out.error().text)});
  });
}

}  // namespace mobile
