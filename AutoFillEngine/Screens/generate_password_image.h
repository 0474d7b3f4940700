#pragma once

// The icon of the generate-password buttons, shared by the new-login form and the password
// generator: the system symbol "arrow.trianglehead.2.counterclockwise.rotate.90" from macOS 15
// on, "gobackward" before.

#include "platform/ui/nodes/node.h"

namespace AutoFillEngine {

struct GeneratePasswordImage {
  ui::Node body() const;
};

}  // namespace AutoFillEngine
