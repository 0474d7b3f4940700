#pragma once

// Internal to the serialization object: the list form shared by every record kind.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <utility>

#include "common/base/error.h"
#include "types/models/error.h"
#include "types/models/parse_result.h"

namespace mobile::serialization {

// Runs `decode(i)` (an std::expected<Record, models::Error>) for every i below `count`, in
// order; a failure becomes a ParseError with its index and diagnostic text and the next input
// follows. More inputs than a 32-bit index can name is the internal error, before any decoding.
template <class Record, class Decode>
std::expected<models::ParseResult<Record>, base::InternalError> decode_many(std::size_t count, Decode&& decode) {
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(base::argument_error("data", "more than 4294967295 inputs"));
  }
  models::ParseResult<Record> result;
  result.successes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto record = decode(i);
    if (record) {
      result.successes.push_back(std::move(*record));
    } else {
      result.errors.push_back({static_cast<std::uint32_t>(i), record.error().diagnostic()});
    }
  }
  return result;
}

}  // namespace mobile::serialization
