// The file-type detector on arbitrary bytes: the whole content, and a head and tail of it with
// a file size, their lengths and the size drawn from a hash of the input (so the test fixtures
// serve as seeds unchanged). Reading the whole content as a head of its own size, with or
// without the same bytes as tail, must give the answer of the whole content.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/file/detector.h"
#include "common/file/head_tail_reader.h"

namespace {

std::string head_tail(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t size) {
  file::HeadTailReader reader(head, tail, size);
  return file::mime_type_of(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> content(data, size);
  file::MemorySource source(content);
  const std::string whole = file::mime_type_of(source);
  if (whole.empty()) __builtin_trap();
  if (head_tail(content, {}, size) != whole || head_tail(content, content, size) != whole) __builtin_trap();

  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (std::uint8_t b : content) hash = (hash ^ b) * 1099511628211ULL;
  const std::size_t head = size * (hash % 9) / 8, tail = size * (hash / 9 % 9) / 8;
  const std::uint64_t extra = hash / 81 % 4 == 0 ? 0 : hash / 324 % 100000;
  (void)head_tail(content.first(head), content.last(tail), size + extra);
  (void)head_tail(content.first(head), content.last(tail), hash / 7);
  return 0;
}
