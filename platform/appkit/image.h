#pragma once

// NSImage from bytes: PNG, JPEG or WebP (an animation's first frame), decoded by the core
// library's picture decoder (common/image), the one place that turns picture bytes into pixels.
// The bytes are outside input (favicons from the host): more than 16 MiB of them, another format,
// a header declaring more than 4096 x 4096 pixels (refused before any pixel buffer exists), or
// truncated or corrupt data give no image, never a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/appkit/geometry.h"

namespace appkit {

class NSImage {
 public:
  static constexpr std::size_t kMaxDataSize = std::size_t{16} << 20;
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{4096} * 4096;

  // NSImage(data:): the picture in `data`, or null.
  static std::shared_ptr<const NSImage> fromData(std::span<const std::uint8_t> data);

  // One point a pixel.
  NSSize size() const { return {static_cast<double>(width_), static_cast<double>(height_)}; }
  std::uint32_t pixelsWide() const { return width_; }
  std::uint32_t pixelsHigh() const { return height_; }
  // pixelsWide x pixelsHigh pixels of R, G, B, A (not premultiplied), rows top to bottom.
  const std::uint8_t* rgba() const { return rgba_.get(); }

 private:
  NSImage(std::uint32_t width, std::uint32_t height, std::shared_ptr<const std::uint8_t[]> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::uint32_t width_;
  std::uint32_t height_;
  std::shared_ptr<const std::uint8_t[]> rgba_;
};

}  // namespace appkit
