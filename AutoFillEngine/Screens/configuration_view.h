#pragma once

// The extension's settings screen: the product and its version, the "Copy 2FA Code" switch, and
// buttons that open the host application or close the screen. Main actor only.

#include <functional>
#include <memory>
#include <string_view>

#include "AutoFillEngine/core_use_cases.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct ConfigurationView {
  // The setting behind the switch: this key of the extension's standard user defaults, on while
  // it is unset. Each caller makes the binding (the login list through ui::AppStorage).
  static constexpr std::string_view kCopy2FaCodeKey = "copy2FaCode";
  static constexpr bool kCopy2FaCodeDefault = true;

  // Shows `bundle`'s full version (the bundle must outlive the screen) and a switch over
  // `copy2FaCode`, written when flipped; "Open Murvane Kelto" runs `openHostApp` and then calls
  // `onClose`, "Done" calls `onClose`.
  ui::Binding<bool> copy2FaCode = ui::Binding<bool>::constant(kCopy2FaCodeDefault);
  std::shared_ptr<OpenHostAppUseCase> openHostApp;
  const foundation::Bundle* bundle = &foundation::Bundle::main();
  std::function<void()> onClose;

  ui::Node body() const;
};

}  // namespace AutoFillEngine
