#pragma once

// ASCredentialProviderViewController: the base of an AutoFill extension's principal class. The
// system creates the principal over the request's extension context and calls one of the seven
// entry methods on the main actor; each does nothing here, and a provider overrides those it
// serves. One constructor: there are no nibs or archives to be made from.

#include <memory>
#include <vector>

#include "platform/appkit/view_controller.h"
#include "platform/authentication_services/extension_context.h"
#include "platform/authentication_services/request.h"
#include "platform/authentication_services/service_identifier.h"

namespace authentication_services {

class ASCredentialProviderViewController : public appkit::NSViewController {
 public:
  explicit ASCredentialProviderViewController(std::shared_ptr<ASCredentialProviderExtensionContext> extensionContext)
      : extension_context_(std::move(extensionContext)) {}

  // The context through which the request is ended.
  const std::shared_ptr<ASCredentialProviderExtensionContext>& extensionContext() const { return extension_context_; }

  // prepareCredentialListForServiceIdentifiers:
  virtual void prepareCredentialListForServiceIdentifiers(std::vector<ASCredentialServiceIdentifier> /*serviceIdentifiers*/) {}
  // prepareCredentialListForServiceIdentifiers:requestParameters:
  virtual void prepareCredentialListForServiceIdentifiers(std::vector<ASCredentialServiceIdentifier> /*serviceIdentifiers*/,
                                                          ASPasskeyCredentialRequestParameters /*requestParameters*/) {}
  // prepareOneTimeCodeCredentialListForServiceIdentifiers:
  virtual void prepareOneTimeCodeCredentialListForServiceIdentifiers(
      std::vector<ASCredentialServiceIdentifier> /*serviceIdentifiers*/) {}
  // prepareInterfaceForExtensionConfiguration
  virtual void prepareInterfaceForExtensionConfiguration() {}
  // provideCredentialWithoutUserInteractionForRequest:
  virtual void provideCredentialWithoutUserInteractionForRequest(std::shared_ptr<const ASCredentialRequest> /*request*/) {}
  // prepareInterfaceToProvideCredentialForRequest:
  virtual void prepareInterfaceToProvideCredentialForRequest(std::shared_ptr<const ASCredentialRequest> /*request*/) {}
  // prepareInterfaceForPasskeyRegistration:
  virtual void prepareInterfaceForPasskeyRegistration(std::shared_ptr<const ASCredentialRequest> /*request*/) {}

 private:
  std::shared_ptr<ASCredentialProviderExtensionContext> extension_context_;
};

}  // namespace authentication_services
