/*
 * Serves reads from whichever borrowed part covers the current position and moves that position
 * forward; seeking only sets it. One read never crosses from head to tail, so callers must expect
 * short reads.
 */
#include "common/file/head_tail_reader.h"

#include <algorithm>
#include <cstring>

namespace file {

std::expected<std::size_t, SourceError> HeadTailReader::read(std::span<std::uint8_t> buffer) {
  if (position_ >= file_size_) return 0;
  const std::uint64_t to_end = file_size_ - position_;
  std::uint64_t n = 0;
  const std::uint8_t* from = nullptr;
  if (position_ < head_.size()) {
    n = std::min({std::uint64_t{buffer.size()}, head_.size() - position_, to_end});
    from = head_.data() + position_;
  } else {
    const std::uint64_t tail_start = tail_.size() > file_size_ ? 0 : file_size_ - tail_.size();
    if (position_ < tail_start) return 0;  // the gap between head and tail
    // Can't exceed the tail's length, because the position is below the file size here. An empty
    // tail starts at the file size and has already returned above.
    const std::uint64_t offset = position_ - tail_start;
    n = std::min({std::uint64_t{buffer.size()}, tail_.size() - offset, to_end});
    from = tail_.data() + offset;
  }
  std::memcpy(buffer.data(), from, static_cast<std::size_t>(n));
  position_ += n;
  return static_cast<std::size_t>(n);
}

std::expected<std::uint64_t, SourceError> HeadTailReader::seek(SeekFrom where) {
  auto target = seek_target(where, position_, file_size_);
  if (target) position_ = *target;
  return target;
}

}  // namespace file
