// NSImage(data:) over any bytes: a picture or none, never a crash, and a picture's pixels all
// readable.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/appkit/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = appkit::NSImage::fromData(std::span<const std::uint8_t>(data, size));
  if (!image) return 0;
  const std::uint64_t pixels = std::uint64_t{image->pixelsWide()} * image->pixelsHigh();
  if (pixels == 0 || pixels > appkit::NSImage::kMaxPixels) std::abort();
  unsigned sum = 0;
  for (std::uint64_t i = 0; i < pixels * 4; i += 4093) sum += image->rgba()[i];
  sum += image->rgba()[pixels * 4 - 1];
  return sum == 0xFFFFFFFFu;  // keeps the reads
}
