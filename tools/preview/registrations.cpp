// The screens kelto-preview shows: one call a target. A target with previews adds its call here
// and its library to kelto-preview's links (tools/preview/CMakeLists.txt).
#include "tools/preview/registrations.h"

#include "AutoFillEngine/Screens/creation_previews.h"
#include "AutoFillEngine/Screens/screen_previews.h"
#include "DesignSystem/previews.h"
#include "tools/preview/controls.h"

namespace preview {

void registerAll(Registry& registry) {
  controls::registerPreviews(registry);
  DesignSystem::registerPreviews(registry);
  AutoFillEngine::registerPreviews(registry);
  AutoFillEngine::creation_previews::registerPreviews(registry);
}

}  // namespace preview
