/*
 * Registers the credential selection screens with the preview tool and builds each of them over
 * test doubles. A builder first gets fresh doubles, then queues the answers that its sample needs,
 * and only then returns the view, so the answers are in place when the screen asks. Callbacks turn
 * what the user did into text lines passed to the context's report function. The doubles are
 * shared static state, so building one preview ends the doubles of the one before.
 */
#include "AutoFillEngine/Screens/screen_previews.h"

#include <memory>

#include "AutoFillEngine/Screens/configuration_view.h"
#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/host_status_view.h"
#include "AutoFillEngine/Screens/item_row.h"
#include "AutoFillEngine/Screens/login_list_view.h"
#include "AutoFillEngine/Screens/passkey_selection_view.h"
#include "AutoFillEngine/Screens/result_description.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "Core/initials.h"
#include "platform/foundation/ns_error.h"

namespace AutoFillEngine {
namespace {

using Identifier = AS::ASCredentialServiceIdentifier;

// The doubles of the screen on show, replaced by the next build (the tool shows one screen).
testing::FakeScreenServices& freshServices() {
  // The old doubles are destroyed before the new ones are made; assigning the result of
  // make_unique alone would construct the new set while the old still existed. The returned
  // reference is valid until the next call.
  static std::unique_ptr<testing::FakeScreenServices> services;
  services.reset();
  services = std::make_unique<testing::FakeScreenServices>();
  services->favIcons->answer(std::string(samples::kMailId), samples::pngIcon());
  return *services;
}

// The failure used by the error samples; the text under NSLocalizedDescriptionKey is the error's
// readable description.
foundation::NSError connectionError() {
  return foundation::NSError(std::string(foundation::NSCocoaErrorDomain), 4101,
                             {{std::string(foundation::NSLocalizedDescriptionKey), "The connection to the service was lost."}});
}

// The sample name decides both what the bridge answers and what kind of request is registered. A
// name that matches no branch is treated as "locked".
ui::Node loginList(const preview::Context& context) {
  auto& services = freshServices();
  auto& bridge = *services.bridge;
  const std::string& sample = context.sample;
  bridge.hostState.answer({true, true, false});
  const Identifier mail{std::string(samples::kMailUrl), Identifier::IdentifierType::URL};
  if (sample == "password") {
    bridge.loginItems.answer(samples::sampleLogins());
    services.registerRequest({mail});
  } else if (sample == "passkey-one" || sample == "passkey-two") {
    // One passkey or two for the same relying party. The request carries assertion parameters and
    // no service identifiers, unlike the password samples.
    bridge.loginItems.answer(samples::sampleLoginsWithShopPasskeys(sample == "passkey-one" ? 1 : 2));
    services.registerRequest({}, samples::assertionParameters());
  } else if (sample == "registration") {
    bridge.loginItems.answer(samples::sampleLogins());
    // The second argument is empty because a registration carries no assertion parameters; the
    // request itself goes in the third.
    services.registerRequest({mail}, std::nullopt, samples::registrationRequest());
  } else if (sample == "empty") {
    services.registerRequest({mail});
  } else if (sample == "error") {
    // Answers are used in the order queued, so the first load fails and the next one succeeds.
    bridge.loginItems.fail(connectionError());
    bridge.loginItems.answer(samples::sampleLogins());  // the retry finds them
    services.registerRequest({mail});
  } else {  // locked
    // The state queued at the top would otherwise be answered first and the screen would not start
    // locked.
    bridge.hostState.clear();
    bridge.hostState.answer({true, false, false});
    services.registerRequest({mail});
  }
  // The callback keeps its own copy of report, since it can run after this function has returned
  // and context is only a reference.
  return LoginListView([report = context.report](LoginListResult result) { report("onResult " + describe(result)); });
}

ui::Node hostStatus(const preview::Context& context) {
  auto& services = freshServices();
  auto& hostState = services.bridge->hostState;
  // Three answers for three successive questions: the flags turn true one after the other, so the
  // screen can be watched moving from its first state to unlocked. Any name other than "sequence"
  // and "locked" gives the error.
  if (context.sample == "sequence") {
    hostState.answer({false, false, false});
    hostState.answer({true, false, false});
    hostState.answer({true, true, false});
  } else if (context.sample == "locked") {
    hostState.answer({true, false, false});
  } else {
    hostState.fail(connectionError());
  }
  return HostStatusView{
      .openHostApp = services.openHostApp(),
      .hostAppBridge = services.bridge,
      .onUnlocked = [report = context.report](const HostAppState& state) {
        report(std::string("onUnlocked(passkeysDisabled: ") + (state.passkeysDisabled ? "true" : "false") + ")");
      },
      .onClose = [report = context.report] { report("onClose"); },
  };
}

ui::Node passkeySelection(const preview::Context& context) {
  // Index 1 relies on the samples' order, Mail, Shop, Team wiki; another login there would come
  // without passkeys.
  auto shop = samples::sampleLoginsWithShopPasskeys(2)[1];
  // A third passkey, for another relying party, which the sheet for shop.example.org has to leave
  // out: two of the three remain.
  shop.passkeys.push_back(samples::shopPasskey(3, "other.example"));
  return PasskeySelectionView{
      .login = makeLoginUiModel(shop, kRelyingPartyMatchScore),
      .relyingPartyId = std::string(samples::kShopRelyingParty),
      .onSelect = [report = context.report](const PasskeyUiModel& p) { report("onSelect " + p.keyId); },
      .onCancel = [report = context.report] { report("onCancel"); },
  };
}

// The configuration screen as the coordinator shows it: the switch over the user defaults.
struct ConfigurationPreview {
  std::function<void(std::string)> report;
  std::shared_ptr<OpenHostAppUseCase> openHostApp;
  // The default counts only while nothing is stored under the key.
  ui::AppStorage<bool> copy2FaCode{std::string(ConfigurationView::kCopy2FaCodeKey), ConfigurationView::kCopy2FaCodeDefault};
  // std::tie yields references, so the caller reaches the stored switch itself and not a copy.
  auto properties() { return std::tie(copy2FaCode); }
  ui::Node body() const {
    // The view gets a binding instead of a value, so flipping the switch writes through to the
    // storage.
    return ConfigurationView{.copy2FaCode = copy2FaCode.binding(),
                             .openHostApp = openHostApp,
                             .bundle = &foundation::Bundle::main(),
                             .onClose = [report = report] { report("onClose"); }};
  }
};

ui::Node itemRows(const preview::Context& context) {
  const std::string term = context.sample == "search" ? "ada" : "";
  auto services = std::shared_ptr<FavIconsProviderProtocol>(freshServices().favIcons);
  auto logins = samples::sampleLogins();
  // Long enough to test the two-line limit. It must still begin with "Team", because the
  // two-factor badge below is chosen by that prefix.
  logins[2].title = "Team wiki of the engineering department, with its handbook and its on-call pages";
  // Appending an element of the same vector is allowed even when it reallocates. The copy of Shop
  // then gets its own itemId, so that no two rows share an identity.
  logins.push_back(logins[1]);
  logins.back().itemId = "item-blank";
  logins.back().title = "No user name";
  logins.back().emailOrUsername = "";
  std::vector<ui::Node> rows;
  for (const auto& bridged : logins) {
    auto login = makeLoginUiModel(bridged, 0);
    // The thumbnail carries both initials and the favicon provider; in these doubles only Mail was
    // given an icon.
    rows.push_back(ItemRow{.thumbnail = LoginSquircleThumbnail{.provider = services,
                                                               .thumbnailData = DesignSystem::SquircleThumbnailData::initials(
                                                                   Core::initials(login.title)),
                                                               .login = login},
                           .title = login.title,
                           .titleLineLimit = 2,
                           .description = login.emailOrUsername,
                           .descriptionLineLimit = 1,
                           .searchTerm = term,
                           .twoFaEnabled = login.twoFaEnabled || login.title.starts_with("Team"),
                           .shared = login.shared});
    rows.push_back(ui::Divider());
  }
  // No spacing, so that the dividers alone separate the rows.
  return ui::VStack({.spacing = 0}, std::move(rows));
}

}  // namespace

// The sample names must match the strings the builders compare. A misspelt one is not rejected
// there but lands in the last branch, such as "locked" for login-list or the error for
// host-status.
void registerPreviews(preview::Registry& registry) {
  registry.add({.name = "login-list",
                .summary = "the login list: suggestions, other items, search, sorting, dialogs and sheets",
                .samples = {"password", "passkey-one", "passkey-two", "registration", "empty", "error", "locked"},
                .size = {770, 500},
                .build = loginList});
  registry.add({.name = "host-status",
                .summary = "the host status screen, asking the host every 2 seconds",
                .samples = {"sequence", "locked", "error"},
                .size = {450, 160},
                .build = hostStatus});
  registry.add({.name = "passkey-selection",
                .summary = "the passkey sheet: two passkeys of Shop for shop.example.org",
                .samples = {"default"},
                .size = {680, 300},
                .build = passkeySelection});
  // Built in a lambda because the screen needs a wrapper that owns its stored switch; a plain view
  // could only borrow a binding.
  registry.add({.name = "configuration",
                .summary = "the settings screen",
                .samples = {"default"},
                .size = {450, 240},
                .build = [](const preview::Context& context) {
                  return ui::Node(ConfigurationPreview{context.report, freshServices().openHostApp()});
                }});
  registry.add({.name = "item-row",
                .summary = "login rows: badges, a long title, no user name, the search highlighted",
                .samples = {"default", "search"},
                .size = {450, 400},
                .build = itemRows});
}

}  // namespace AutoFillEngine
