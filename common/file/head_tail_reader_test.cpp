/*
 * Exercises reading and seeking over a head and a tail, at the edges of each part and of the
 * 64-bit position range. Most data is a run of bytes whose values equal their file offsets, so a
 * wrong byte shows at once which position was read.
 */
#include "common/file/head_tail_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace file {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes iota(std::size_t n, std::uint8_t first) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

// Reads up to `n` bytes in one call.
Bytes read_once(ByteSource& source, std::size_t n) {
  // A failed read is reported and then treated as empty, which also ends the loop in read_all.
  Bytes buffer(n);
  auto got = source.read(buffer);
  EXPECT_TRUE(got.has_value());
  buffer.resize(got.value_or(0));
  return buffer;
}

Bytes read_all(ByteSource& source) {
  Bytes out;
  // Chunks of 7 don't divide the 10-byte parts evenly, so short reads at a boundary are covered
  // too. The first empty read ends the loop, so a gap would end it as well.
  for (Bytes chunk; !(chunk = read_once(source, 7)).empty();) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

TEST(HeadTailReader, HeadTenTailTenOfAHundred) {
  // The head holds offsets 0 to 9 and the tail 90 to 99.
  const Bytes head = iota(10, 0), tail = iota(10, 90);
  HeadTailReader r(head, tail, 100);

  EXPECT_EQ(read_once(r, 4), iota(4, 0));
  EXPECT_EQ(read_once(r, 100), iota(6, 4)) << "stops at the end of the head";
  EXPECT_EQ(read_once(r, 100), Bytes{}) << "the gap reads as the end";

  ASSERT_EQ(r.seek(SeekFrom::Start(50)), 50u);
  EXPECT_EQ(read_once(r, 8), Bytes{});
  ASSERT_EQ(r.seek(SeekFrom::Start(95)), 95u);
  EXPECT_EQ(read_once(r, 64), iota(5, 95)) << "the last 5 bytes of the tail";
  EXPECT_EQ(read_once(r, 64), Bytes{});

  ASSERT_EQ(r.seek(SeekFrom::End(-10)), 90u);
  EXPECT_EQ(read_all(r), tail);
  ASSERT_EQ(r.seek(SeekFrom::Current(-3)), 97u);
  EXPECT_EQ(read_once(r, 64), iota(3, 97));

  EXPECT_EQ(r.seek(SeekFrom::End(-101)), std::unexpected(SourceError{"invalid seek to a negative position"}));
  EXPECT_EQ(r.position(), 100u) << "a refused seek leaves the position";
  // The position is still 100, so this asks for -1.
  EXPECT_EQ(r.seek(SeekFrom::Current(-101)), std::unexpected(SourceError{"invalid seek to a negative position"}));
  EXPECT_EQ(r.seek(SeekFrom::End(std::numeric_limits<std::int64_t>::min())).error().text,
            "invalid seek to a negative position");

  ASSERT_EQ(r.seek(SeekFrom::End(50)), 150u) << "past the end is allowed";
  EXPECT_EQ(read_once(r, 8), Bytes{});
}

TEST(HeadTailReader, SeekPastTheSixtyFourBitRangeIsRefused) {
  const Bytes none;
  // The size is 2^64 - 6, so End(5) lands exactly on the largest position and End(6) is one too
  // far.
  HeadTailReader r(none, none, std::numeric_limits<std::uint64_t>::max() - 5);
  ASSERT_EQ(r.seek(SeekFrom::End(5)), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r.seek(SeekFrom::Current(1)), std::unexpected(SourceError{"invalid seek to a position past 2^64 - 1"}));
  EXPECT_EQ(r.seek(SeekFrom::End(6)).error().text, "invalid seek to a position past 2^64 - 1");
  EXPECT_EQ(r.position(), std::numeric_limits<std::uint64_t>::max());
  ASSERT_EQ(r.seek(SeekFrom::Start(std::numeric_limits<std::uint64_t>::max())), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read_once(r, 8), Bytes{});
}

TEST(HeadTailReader, OverlappingAndOversizedParts) {
  const Bytes file = iota(15, 0);
  const Bytes head(file.begin(), file.begin() + 10), tail(file.end() - 10, file.end());
  HeadTailReader overlapping(head, tail, 15);
  // The head covers 0 to 9 and the tail 5 to 14. Reading leaves the head at 10 and goes on at
  // offset 5 of the tail, so the shared bytes appear once.
  EXPECT_EQ(read_all(overlapping), file);

  HeadTailReader same(file, file, 15);
  EXPECT_EQ(read_all(same), file);

  // A head or tail longer than the file never reads past its size.
  HeadTailReader long_head(file, {}, 4);
  EXPECT_EQ(read_all(long_head), iota(4, 0));
  HeadTailReader long_tail({}, file, 4);
  // A tail longer than the file is taken to start at position 0, so its first four bytes are read,
  // not its last.
  EXPECT_EQ(read_all(long_tail), iota(4, 0));
}

}  // namespace
}  // namespace file
