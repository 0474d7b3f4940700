/*
 * Wraps an XPC connection to a Mach service behind ServiceConnection, turning transport errors
 * into NSError on the way out. The connector hands out connections whose signing requirement and
 * remote interface are already set, leaving handlers, resume and invalidate to the caller.
 */
#include "AutoFillEngine/service_connection.h"

#include "Core/service_identity.h"
#include "platform/xpc/connection.h"

namespace AutoFillEngine {
namespace {

class RelayConnection final : public ServiceConnection {
 public:
  RelayConnection() : connection_(xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName))) {
    // Only a service signed by the maker's team with the service's identifier is accepted.
    connection_->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
    // Set in the constructor, like the signing requirement, so both are in place before a caller
    // can reach resume().
    connection_->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  }
  void setInterruptionHandler(std::function<void()> handler) override {
    connection_->setInterruptionHandler(std::move(handler));
  }
  void setInvalidationHandler(std::function<void()> handler) override {
    connection_->setInvalidationHandler(std::move(handler));
  }
  void resume() override { connection_->resume(); }
  std::shared_ptr<Core::KeltoXPCServiceProtocol> serviceProxy(
      std::function<void(const foundation::NSError&)> errorHandler) override {
    // The handler is moved into the closure because an error can arrive after this call has
    // returned; it is invoked unchecked, so it must not be empty.
    return Core::asKeltoXPCServiceProtocol(connection_->remoteObjectProxyWithErrorHandler(
        [handler = std::move(errorHandler)](const xpc::Error& error) { handler(nsError(error)); }));
  }
  void invalidate() override { connection_->invalidate(); }

 private:
  std::shared_ptr<xpc::Connection> connection_;
};

class RelayConnector final : public ServiceConnector {
 public:
  // Builds a new object per call, so invalidating one connection leaves later ones usable.
  std::shared_ptr<ServiceConnection> open() override { return std::make_shared<RelayConnection>(); }
};

}  // namespace

std::shared_ptr<ServiceConnector> relayServiceConnector() { return std::make_shared<RelayConnector>(); }

foundation::NSError nsError(const xpc::Error& error) {
  // Domain and code pass through unchanged, so callers can still match on the transport's own
  // values.
  return foundation::NSError(error.domain, error.code,
                             {{std::string(foundation::NSLocalizedDescriptionKey), error.localizedDescription}});
}

}  // namespace AutoFillEngine
