#pragma once

// The declarative UI layer in one include: nodes and modifiers, view state and bindings,
// observable models, tables, platform views, the hosting controller, the display and tasks.
// docs/ui.md explains how to write a view.

#include "platform/ui/display.h"
#include "platform/ui/hosting_controller.h"
#include "platform/ui/nodes/binding.h"
#include "platform/ui/nodes/color.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/observable.h"
#include "platform/ui/representable.h"
#include "platform/ui/state.h"
#include "platform/ui/table.h"
#include "platform/ui/task.h"
