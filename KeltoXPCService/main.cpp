// KeltoXPCService: the relay between the host application and the AutoFill extension.
#include <cstdlib>
#include <memory>

#include "Core/service_identity.h"
#include "KeltoXPCService/service_delegate.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"
#include "platform/xpc/connection.h"

namespace {
// Process-wide, for the life of the process.
std::shared_ptr<kelto_service::KeltoXPCServiceDelegate> g_delegate;
std::shared_ptr<xpc::Listener> g_listener;
}  // namespace

int main() {
  // The executable path, taken now: later checks stat this path and so see a replaced file.
  (void)foundation::Bundle::main();
  g_delegate = kelto_service::KeltoXPCServiceDelegate::create();
  auto listener = xpc::Listener::serviceListener(std::string(Core::kXPCServiceName));
  if (!listener) {
    oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-peer").error("Cannot listen: %{public}@", listener.error());
    return EXIT_FAILURE;
  }
  g_listener = *listener;
  g_listener->setDelegate(g_delegate);
  g_listener->resume();
  dispatch::dispatchMain();
}
