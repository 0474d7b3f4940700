#pragma once

// HeadTailReader: a read-only, seekable view of a file of which only the first bytes (`head`)
// and the last bytes (`tail`) are at hand, with the whole file's size. It borrows both for one
// detection and owns nothing.
//
// Reading at a position inside `head` gives head bytes (never past `file_size`); at or past the
// tail's start (`file_size` - tail length, 0 when the tail is longer) it gives tail bytes, again
// never past `file_size`; the gap between the two reads as the end of the data. `head` and
// `tail` may overlap or be the same bytes.

#include <cstdint>
#include <span>

#include "common/file/byte_source.h"

namespace file {

class HeadTailReader final : public ByteSource {
 public:
  HeadTailReader(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t file_size)
      : head_(head), tail_(tail), file_size_(file_size) {}

  std::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;
  std::expected<std::uint64_t, SourceError> seek(SeekFrom where) override;

  std::uint64_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> head_;
  std::span<const std::uint8_t> tail_;
  std::uint64_t file_size_;
  std::uint64_t position_ = 0;
};

}  // namespace file
