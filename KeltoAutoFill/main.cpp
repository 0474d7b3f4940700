// KeltoAutoFill: the AutoFill extension. The system (here: an AutoFill-system stand-in such as
// kelto-autofill-sim) starts it with one request on the system channel; extensionMain serves
// it with CredentialProviderViewController as the principal class.
#include "KeltoAutoFill/credential_provider_view_controller.h"
#include "platform/authentication_services/extension_main.h"

int main(int argc, char** argv) {
  authentication_services::extensionMain(
      argc, argv,
      [](std::shared_ptr<authentication_services::ASCredentialProviderExtensionContext> context,
         asio::any_io_executor mainActor) -> std::shared_ptr<authentication_services::ASCredentialProviderViewController> {
        return std::make_shared<KeltoAutoFill::CredentialProviderViewController>(std::move(context), std::move(mainActor));
      });
}
