#pragma once

// NSAlert: a warning, informational or critical message with its buttons, shown as a sheet on a
// window. The sheet draws as an alert of the UI layer (title, message, buttons in the order they
// were added), so the dump, the presenter and the layer's actions serve it as they serve any
// alert; it is modal, and only its buttons end it: the first with NSAlertFirstButtonReturn
// (1000), the second with 1001, and so on. A button titled "Cancel" answers Escape (the cancel
// role), as AppKit gives it the Escape key.
//
// (Its own target above the UI layer, platform_appkit_alert: the sheet's content is a hosted
// view.)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"

namespace appkit {

inline constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
inline constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
inline constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;

class NSAlert : public std::enable_shared_from_this<NSAlert> {
 public:
  enum class Style { warning, informational, critical };

  std::string messageText;
  std::string informativeText;
  Style alertStyle = Style::warning;

  void addButton(std::string title) { buttons_.push_back(std::move(title)); }
  const std::vector<std::string>& buttons() const { return buttons_; }

  // Shows the alert as a sheet on `window` (an alert without buttons gets "OK"); `completion`
  // hears the pressed button's response. False, and nothing shown, when the window has a sheet.
  bool beginSheetModal(NSWindow& window, std::function<void(NSModalResponse)> completion);

 private:
  std::vector<std::string> buttons_;
};

}  // namespace appkit
