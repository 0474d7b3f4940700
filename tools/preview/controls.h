#pragma once

// The `controls` preview: one of each node kind of the UI layer with sample state (a table of 500
// rows, a sheet, a popover, an alert, fields, a slider, a picker, tabs, a menu, a date, ...), the
// preview tool's own check of the terminal presenter. Its window is 120 x 40 cells.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/appkit/geometry.h"
#include "platform/ui/nodes/node.h"
#include "tools/preview/registry.h"

namespace preview::controls {

inline constexpr appkit::NSSize kWindowSize{960, 640};

// The screen. `resources` is the directory whose Assets.json its image and colour resources read
// (none: they resolve nothing); `report` hears its callbacks; `disabled` disables every control.
ui::Node screen(std::function<void(std::string)> report, std::optional<std::filesystem::path> resources,
                bool disabled = false);

// The resources the tool carries beside itself (Resources/PreviewControls), if they are there.
std::optional<std::filesystem::path> resourceDirectory();

// Registers `controls` (samples "default" and "disabled").
void registerPreviews(Registry& registry);

}  // namespace preview::controls
