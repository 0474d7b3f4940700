#include "common/file/byte_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace file {

std::expected<std::uint64_t, SourceError> seek_target(SeekFrom where, std::uint64_t position, std::uint64_t size) {
  if (where.origin == SeekFrom::start) return where.from_start;
  const std::uint64_t base = where.origin == SeekFrom::end ? size : position;
  if (where.delta < 0) {
    // The magnitude of the most negative int64 is 2^63, which fits in uint64.
    const std::uint64_t back = std::uint64_t{0} - static_cast<std::uint64_t>(where.delta);
    if (back > base) return std::unexpected(SourceError{"invalid seek to a negative position"});
    return base - back;
  }
  const auto forward = static_cast<std::uint64_t>(where.delta);
  if (forward > std::numeric_limits<std::uint64_t>::max() - base) {
    return std::unexpected(SourceError{"invalid seek to a position past 2^64 - 1"});
  }
  return base + forward;
}

std::expected<std::size_t, SourceError> MemorySource::read(std::span<std::uint8_t> buffer) {
  if (position_ >= content_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(buffer.size(), content_.size() - static_cast<std::size_t>(position_));
  std::memcpy(buffer.data(), content_.data() + position_, n);
  position_ += n;
  return n;
}

std::expected<std::uint64_t, SourceError> MemorySource::seek(SeekFrom where) {
  auto target = seek_target(where, position_, content_.size());
  if (target) position_ = *target;
  return target;
}

}  // namespace file
