/*
 * Chooses the symbol's name by system version whenever body() runs, since systems before macOS 15
 * lack the newer symbol.
 */
#include "AutoFillEngine/Screens/generate_password_image.h"

#include "platform/authentication_services/os_version.h"

namespace AutoFillEngine {

ui::Node GeneratePasswordImage::body() const {
  return ui::Image(authentication_services::isMacOS15OrLater() ? "arrow.trianglehead.2.counterclockwise.rotate.90"
                                                               : "gobackward");
}

}  // namespace AutoFillEngine
