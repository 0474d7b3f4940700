#pragma once

#include "tools/preview/registry.h"

namespace preview {

// Calls every target's registerPreviews (registrations.cpp lists them).
void registerAll(Registry& registry);

}  // namespace preview
