// A principal for extensionMain's own tests: the configuration entry shows a screen whose "Done"
// cancels the request (with code 1) and whose "Twice" cancels it twice; the entry without user
// interaction completes a password. Everything else it leaves open.
#include "platform/authentication_services/extension_main.h"
#include "platform/ui/hosting_controller.h"

namespace {

namespace AS = authentication_services;

struct TestScreen {
  std::shared_ptr<AS::ASCredentialProviderExtensionContext> context;
  ui::Node body() const {
    auto c = context;
    auto cancel = [c] { c->cancelRequestWithError(AS::ASExtensionError::error(AS::ASExtensionError::Code::userCanceled)); };
    return ui::VStack(ui::Text("Test principal"), ui::Button("Done", cancel), ui::Button("Twice", [cancel] {
                        cancel();
                        cancel();
                      }));
  }
};

class TestPrincipal final : public AS::ASCredentialProviderViewController {
 public:
  using AS::ASCredentialProviderViewController::ASCredentialProviderViewController;
  void prepareInterfaceForExtensionConfiguration() override {
    auto screen = std::make_shared<ui::NSHostingController>(ui::Node(TestScreen{extensionContext()}));
    addChild(screen);
    view()->addSubview(screen->view());
  }
  void provideCredentialWithoutUserInteractionForRequest(std::shared_ptr<const AS::ASCredentialRequest>) override {
    extensionContext()->completeRequestWithSelectedCredential(std::make_shared<AS::ASPasswordCredential>("ada", "pw"), {});
  }
};

}  // namespace

int main(int argc, char** argv) {
  AS::extensionMain(argc, argv,
                    [](std::shared_ptr<AS::ASCredentialProviderExtensionContext> context,
                       asio::any_io_executor) -> std::shared_ptr<AS::ASCredentialProviderViewController> {
                      return std::make_shared<TestPrincipal>(std::move(context));
                    });
}
