/*
 * Shows an alert as a window's sheet and reports which button ended it. The alert's texts and
 * buttons are copied into an AlertSheet, hosted in a new window; a press ends that sheet with the
 * button's response code.
 */
#include "platform/appkit/alert.h"

#include "platform/ui/hosting_controller.h"

namespace appkit {
namespace {

// The sheet's content: an alert presented from an empty stack.
struct AlertSheet {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  std::function<void(NSModalResponse)> press;

  ui::Node body() const {
    // Copies, so that the closures do not depend on this AlertSheet staying alive.
    auto press = this->press;
    std::vector<std::string> titles = buttons;
    return ui::ZStack().alert(
        title, ui::Binding<bool>::constant(true),
        [press, titles] {
          std::vector<ui::AlertButton> out;
          for (std::size_t i = 0; i < titles.size(); ++i) {
            // The code follows the position: the third button, i = 2, gives 1002.
            out.push_back(ui::AlertButton{titles[i], titles[i] == "Cancel" ? ui::ButtonRole::cancel : ui::ButtonRole::none,
                                          [press, i] { press(NSAlertFirstButtonReturn + static_cast<NSModalResponse>(i)); }});
          }
          return out;
        },
        [message = message]() -> std::optional<std::string> {
          if (message.empty()) return std::nullopt;
          return message;
        });
  }
};

}  // namespace

bool NSAlert::beginSheetModal(NSWindow& window, std::function<void(NSModalResponse)> completion) {
  if (window.attachedSheet()) return false;
  if (buttons_.empty()) buttons_.push_back("OK");
  auto sheet = std::make_shared<NSWindow>(window.contentSize());
  // The buttons end the sheet; the alert lives until then.
  std::weak_ptr<NSWindow> weakSheet = sheet;
  // The sheet's content holds this closure, so a strong pointer to the sheet would form a cycle.
  // The alert must be owned by a shared_ptr, and the window must outlive the sheet.
  auto press = [self = shared_from_this(), &window, weakSheet](NSModalResponse response) {
    if (auto s = weakSheet.lock()) window.endSheet(*s, response);
  };
  sheet->setContentViewController(
      std::make_shared<ui::NSHostingController>(ui::Node(AlertSheet{messageText, informativeText, buttons_, press})));
  return window.beginSheet(std::move(sheet), std::move(completion));
}

}  // namespace appkit
