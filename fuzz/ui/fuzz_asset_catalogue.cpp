// A bundle's asset catalogue (Assets.json).
#include <cstdint>
#include <string_view>

#include "platform/ui/nodes/color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto catalogue = ui::parseAssetCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (catalogue) {
    // Results are discarded: the calls only push whatever colour values the parser let through
    // into the contrast and palette arithmetic.
    for (const auto& [name, color] : catalogue->colors) {
      (void)ui::contrastRatio(color.light, color.dark);
      (void)ui::nearestXterm256(color.dark);
    }
  }
  return 0;
}
