#pragma once

// The three screens the coordinator shows (the credential-selection screens), each made with
// what the coordinator passes it and handed back as a view node. Their definitions come with
// the screens.

#include <exception>
#include <expected>
#include <functional>
#include <memory>

#include "AutoFillEngine/core_use_cases.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/models.h"
#include "AutoFillEngine/modes.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/nodes/node.h"

namespace AutoFillEngine {

// HostStatusView: asks the host's state until it runs unlocked (then `onUnlocked`, once);
// "Close" calls `onClose`.
ui::Node makeHostStatusScreen(std::shared_ptr<OpenHostAppUseCase> openHostApp,
                              std::shared_ptr<HostAppBridgeProtocol> hostAppBridge,
                              std::function<void(HostAppState)> onUnlocked, std::function<void()> onClose);

// LoginListView(onResult:) over the request values in ContextContainer.
ui::Node makeLoginListScreen(std::function<void(LoginListResult)> onResult);

// ConfigurationView with `copy2FaCode` over the standard user defaults (default true).
ui::Node makeConfigurationScreen(std::shared_ptr<OpenHostAppUseCase> openHostApp, const foundation::Bundle& bundle,
                                 std::function<void()> onClose);

}  // namespace AutoFillEngine
