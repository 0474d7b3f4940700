#pragma once

// An empty window presenting one screen as a sheet, so that the screen's dismiss closes
// something and can be seen: the tests read `state->shown`, the previews report the closing.

#include <functional>
#include <memory>

#include "platform/ui/ui.h"

namespace AutoFillEngine {

class SheetState : public ui::Observable {
 public:
  ui::Published<bool> shown{this, true};
};

struct SheetHost {
  std::shared_ptr<SheetState> state;
  std::function<ui::Node()> content;
  std::function<void()> onDismiss = [] {};  // after the sheet closed itself

  ui::Node body() const {
    auto shown = ui::bind(state, &SheetState::shown);
    auto reported = ui::Binding<bool>([shown] { return shown.get(); },
                                      [shown, onDismiss = onDismiss](bool value) {
                                        const bool closing = shown.get() && !value;
                                        shown.set(value);
                                        if (closing) onDismiss();
                                      });
    return ui::Text("(closed)").sheet(reported, content);
  }
};

}  // namespace AutoFillEngine
