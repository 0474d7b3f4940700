#pragma once

// The design system's screen in the preview tool: `gallery` (gallery.h).

#include "tools/preview/registry.h"

namespace DesignSystem {

// The gallery's window: what its golden dump is taken at.
inline constexpr appkit::NSSize kGallerySize{800, 600};

// Registers `gallery` (sample "default").
void registerPreviews(preview::Registry& registry);

}  // namespace DesignSystem
