#pragma once

// The seam between the host bridge and the transport: one call's connection to the relay
// service. The bridge drives it in a fixed order (handlers, resume, proxy with error handler,
// one message, invalidate); tests put their own connection here to order replies, proxy errors
// and failed casts as they wish.

#include <functional>
#include <memory>

#include "Core/protocols.h"
#include "platform/foundation/ns_error.h"

namespace AutoFillEngine {

class ServiceConnection {
 public:
  virtual ~ServiceConnection() = default;
  virtual void setInterruptionHandler(std::function<void()> handler) = 0;
  virtual void setInvalidationHandler(std::function<void()> handler) = 0;
  virtual void resume() = 0;
  // The remote proxy, failing through `errorHandler` (any thread), as the service protocol;
  // null when the proxy does not answer that protocol (the failed cast).
  virtual std::shared_ptr<Core::KeltoXPCServiceProtocol> serviceProxy(
      std::function<void(const foundation::NSError&)> errorHandler) = 0;
  virtual void invalidate() = 0;
};

class ServiceConnector {
 public:
  virtual ~ServiceConnector() = default;
  // A new connection, not resumed.
  virtual std::shared_ptr<ServiceConnection> open() = 0;
};

// Opens NSXPC connections to the relay service by its name (Core::kXPCServiceName), pinned to
// the service's code-signing requirement, with the service protocol as remote interface.
std::shared_ptr<ServiceConnector> relayServiceConnector();

// The NSError of a transport error: its domain and code, its text as NSLocalizedDescription.
foundation::NSError nsError(const xpc::Error& error);

}  // namespace AutoFillEngine
