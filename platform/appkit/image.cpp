#include "platform/appkit/image.h"

#include "common/image/decode.h"

namespace appkit {

std::shared_ptr<const NSImage> NSImage::fromData(std::span<const std::uint8_t> data) {
  if (data.size() > kMaxDataSize) return nullptr;
  // The decoder checks width x height x 4 bytes against this before it allocates.
  auto picture = image::decode(data, kMaxPixels * 4);
  if (!picture) return nullptr;
  return std::shared_ptr<const NSImage>(new NSImage(picture->width, picture->height, std::move(picture->rgba)));
}

}  // namespace appkit
