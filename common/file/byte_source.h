#pragma once

// The readable, seekable byte source the file-type detector reads through, with the two kinds
// it is given: content held whole in memory, and the head/tail view of a larger file
// (head_tail_reader.h).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace file {

struct SourceError {
  std::string text;
  friend bool operator==(const SourceError&, const SourceError&) = default;
};

// Where a seek starts: the start of the data (by an unsigned offset), its end or the current
// position (by a signed one).
struct SeekFrom {
  enum Origin : std::uint8_t { start, end, current };
  Origin origin;
  std::uint64_t from_start = 0;  // origin start
  std::int64_t delta = 0;        // origin end or current

  static SeekFrom Start(std::uint64_t n) { return {start, n, 0}; }
  static SeekFrom End(std::int64_t d) { return {end, 0, d}; }
  static SeekFrom Current(std::int64_t d) { return {current, 0, d}; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills at most `buffer` and returns how many bytes it gave; 0 means the end of the data.
  virtual std::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) = 0;
  // Moves the position and returns the new one. A position below zero or past 2^64 - 1 is
  // refused and the position stays; positions past the end are allowed and read as the end.
  virtual std::expected<std::uint64_t, SourceError> seek(SeekFrom where) = 0;
};

// The new position of a seek from `position` in data of `size` bytes, or the refusal.
std::expected<std::uint64_t, SourceError> seek_target(SeekFrom where, std::uint64_t position, std::uint64_t size);

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> content) : content_(content) {}
  std::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;
  std::expected<std::uint64_t, SourceError> seek(SeekFrom where) override;

 private:
  std::span<const std::uint8_t> content_;
  std::uint64_t position_ = 0;
};

}  // namespace file
