// The coordinator's three screens: the credential-selection screens, made with what the
// coordinator passes them.
#include <tuple>
#include <utility>

#include "AutoFillEngine/Screens/configuration_view.h"
#include "AutoFillEngine/Screens/host_status_view.h"
#include "AutoFillEngine/Screens/login_list_view.h"
#include "AutoFillEngine/screens_for_coordinator.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {
namespace {

// The configuration with its switch over `copy2FaCode` in the window's user defaults (the
// standard ones in the extension), as the login list's settings sheet has it.
struct CoordinatorConfiguration {
  ui::AppStorage<bool> copy2FaCode{std::string(ConfigurationView::kCopy2FaCodeKey), ConfigurationView::kCopy2FaCodeDefault};
  std::shared_ptr<OpenHostAppUseCase> openHostApp;
  const foundation::Bundle* bundle = nullptr;
  std::function<void()> onClose;

  auto properties() { return std::tie(copy2FaCode); }
  ui::Node body() const {
    return ConfigurationView{.copy2FaCode = copy2FaCode.binding(), .openHostApp = openHostApp, .bundle = bundle, .onClose = onClose};
  }
};

}  // namespace

ui::Node makeHostStatusScreen(std::shared_ptr<OpenHostAppUseCase> openHostApp,
                              std::shared_ptr<HostAppBridgeProtocol> hostAppBridge,
                              std::function<void(HostAppState)> onUnlocked, std::function<void()> onClose) {
  return HostStatusView{.openHostApp = std::move(openHostApp),
                        .hostAppBridge = std::move(hostAppBridge),
                        .onUnlocked = [onUnlocked = std::move(onUnlocked)](const HostAppState& s) { onUnlocked(s); },
                        .onClose = std::move(onClose)};
}

ui::Node makeLoginListScreen(std::function<void(LoginListResult)> onResult) { return LoginListView(std::move(onResult)); }

ui::Node makeConfigurationScreen(std::shared_ptr<OpenHostAppUseCase> openHostApp, const foundation::Bundle& bundle,
                                 std::function<void()> onClose) {
  return CoordinatorConfiguration{.openHostApp = std::move(openHostApp), .bundle = &bundle, .onClose = std::move(onClose)};
}

}  // namespace AutoFillEngine
