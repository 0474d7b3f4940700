/*
 * Registers the item-creation screens with the preview tool. Each build function wraps its screen
 * in a sheet and passes the screen's callbacks to the context's report function as text. The alias
 * error sample needs an extra wrapper view, since its error has to be put in place after the real
 * load.
 */
#include "AutoFillEngine/Screens/creation_previews.h"

#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include "AutoFillEngine/Screens/alias_generator.h"
#include "AutoFillEngine/Screens/create_login_view.h"
#include "AutoFillEngine/Screens/password_generator.h"
#include "AutoFillEngine/Screens/sheet_host.h"
#include "platform/ui/nodes/text_metrics.h"

namespace AutoFillEngine::creation_previews {
namespace {

// Every build gets its own sheet state, so closing one preview does not close another. Closing is
// reported as "dismiss".
ui::Node asSheet(const preview::Context& context, std::function<ui::Node()> content) {
  return ui::Node(SheetHost{std::make_shared<SheetState>(), std::move(content),
                            [report = context.report] { report("dismiss"); }});
}

std::string describe(const AliasCreationInfo& info) {
  std::string text = "onConfirm(" + info.prefix + info.suffix.suffix + " to";
  for (const auto& mailbox : info.mailboxes) text += " " + mailbox.email;
  return text + ")";
}

// The alias sheet as a cancelled load leaves it: the error view with its retry. The sheet's own
// load runs when it is shown; the error is set once that load has ended.
struct CancelledAliasLoad {
  ui::Environment environment{};
  std::shared_ptr<AliasGeneratorViewModel> model;
  std::function<void(AliasCreationInfo)> onConfirm;

  auto properties() { return std::tie(environment); }
  ui::Node body() const {
    return ui::Node(AliasGenerator(model, onConfirm))
        .task([model = model, &clock = environment.clock()]() -> asio::awaitable<void> {
          // The wait must outlast the sheet's own load, which could otherwise overwrite the error
          // with its result. It runs on the environment's clock, so a test gets past it by
          // advancing time.
          co_await dispatch::async_sleep(clock, std::chrono::milliseconds(600), asio::use_awaitable);
          model->state = AliasGeneratorState::error(
              std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_canceled))));
        });
  }
};

}  // namespace

void registerPreviews(preview::Registry& registry) {
  registry.add({.name = "password-generator",
                .summary = "the password generator popover (generated with the real generators)",
                .samples = {"default"},
                .size = {440, 560},
                .build = [](const preview::Context& context) {
                  return asSheet(context, [report = context.report] {
                    return ui::Node(PasswordGenerator([report](std::string password) {
                      // Counts user-perceived characters, not bytes, and keeps the password itself
                      // out of the report.
                      report("onFill(" + std::to_string(ui::graphemeCount(password)) + " characters)");
                    }));
                  });
                }});
  registry.add({.name = "alias-generator",
                .summary = "the alias generator sheet, loading then loaded, or after a cancelled load",
                .samples = {"loaded", "error"},
                .size = {440, 460},
                .build = [](const preview::Context& context) {
                  auto onConfirm = [report = context.report](AliasCreationInfo info) { report(describe(info)); };
                  // Any sample name but "error" gives the plain sheet.
                  const bool error = context.sample == "error";
                  return asSheet(context, [onConfirm, error] {
                    // Made inside the content function, so the model belongs to the content built
                    // with it and is not shared between previews.
                    auto model = std::make_shared<AliasGeneratorViewModel>("shop");
                    if (error) return ui::Node(CancelledAliasLoad{{}, model, onConfirm});
                    return ui::Node(AliasGenerator(model, onConfirm));
                  });
                }});
  registry.add({.name = "create-login",
                .summary = "the new-login form, opened for a website or without one",
                .samples = {"with-website", "without-website"},
                .size = {600, 760},
                .build = [](const preview::Context& context) {
                  std::optional<std::string> website;
                  // Any other sample name leaves `website` without a value, which opens the empty
                  // form.
                  if (context.sample == "with-website") website = "https://shop.example.com/login";
                  return asSheet(context, [website] {
                    return ui::Node(CreateLoginView(std::make_shared<CreateLoginViewModel>(website)));
                  });
                }});
}

}  // namespace AutoFillEngine::creation_previews
