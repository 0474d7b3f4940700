/*
 * Draws the login list screen and turns what the user does in it into decisions passed to
 * onResult. When the screen appears it loads the logins through the model and filters them, and
 * the table then shows the model's collection. Clicks and keys only change state: a new search
 * term, sort order or selected id is picked up by an onChange handler in body(), which calls the
 * model or handleSelection. From there a choice is either reported at once or stored in an
 * optional that opens a dialog or sheet, whose buttons report it or clear it.
 */
#include "AutoFillEngine/Screens/login_list_view.h"

#include <algorithm>

#include "AutoFillEngine/Screens/configuration_view.h"
#include "AutoFillEngine/Screens/create_login_view.h"
#include "AutoFillEngine/Screens/item_row.h"
#include "AutoFillEngine/Screens/passkey_selection_view.h"
#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/engine_bundle.h"
#include "AutoFillEngine/errors.h"
#include "Core/initials.h"
#include "DesignSystem/design_system.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;
using DesignSystem::KeltoIcon;

// Looks the key up in the engine's bundle and fills its %@ places with `args` in order.
template <class... Args>
ui::TextValue text(std::string_view key, const Args&... args) {
  return ui::localized(key, engineBundle(), args...);
}

// The same test, a score above 0, by which the model's filterLogins puts a login into the matched
// section, so dialogs and sections agree.
bool isMatched(const LoginUiModel& login) { return login.matchScore > 0; }

// The table's comparator for a column: only its key and order reach the model, which sorts.
template <class Projection>
ui::KeyPathComparator<LoginRow> column(std::string_view key, Projection projection) {
  // Rows are pointers to logins while the projection names a member of the login itself, hence the
  // dereference.
  return ui::KeyPathComparator<LoginRow>(std::string(key),
                                         [projection](LoginRow row) { return std::invoke(projection, *row); });
}

}  // namespace

std::string LoginListView::Sheet::id() const {
  // The numbers are positions in the variant, so a change to the order of its alternatives must be
  // made here too.
  switch (value.index()) {
    case 0:
      return "selectPasskey";
    case 1:
      return "createLogin";
    default:
      return "showSettings";
  }
}

asio::awaitable<void> LoginListView::loadLogins() const {
  // A copy of the shared pointer, which keeps the model alive across the wait below.
  auto model = viewModel.get();
  std::exception_ptr failure;
  try {
    co_await model->load();
  } catch (...) {
    failure = std::current_exception();
  }
  // The exception is carried out of the handler and reported here, and filtering is skipped, since
  // nothing was loaded.
  if (failure) {
    report(std::unexpected(failure));
    co_return;
  }
  // load() fills only the full list and the state; the table reads `collection`, which stays empty
  // until this call. A term typed while loading is applied here as well.
  model->filterLogins(searchTerm.get());
}

void LoginListView::handleSelection(const std::optional<std::string>& loginId) const {
  // Cancelling a dialog or the passkey sheet sets the id to none, which arrives here as a change
  // too and must do nothing.
  if (!loginId) return;
  auto& model = *viewModel.get();
  // Looks only among the rows the current filter kept, and takes a copy, so the login stays valid
  // when the collection is replaced.
  auto login = model.collection.get().login(*loginId);
  if (!login) {
    report(std::unexpected(std::make_exception_ptr(AutoFillError::itemNotFound(*loginId))));
    return;
  }
  // The request decides the path, with registration tested first. A registration opens the
  // create-passkey dialog and an assertion looks at the login's passkeys. A plain password request
  // opens the confirm dialog even for a matched login.
  if (model.isPasskeyRegistration()) {
    selectedRegistrationLogin.set(std::move(login));
  } else if (model.passkeyCredentialRequestParams()) {
    handlePasskeyAssertion(*login);
  } else {
    selectedLogin.set(std::move(login));
  }
}

void LoginListView::handlePasskeyAssertion(const LoginUiModel& login) const {
  const auto& parameters = viewModel.get()->passkeyCredentialRequestParams();
  if (!parameters) return;
  std::vector<PasskeyUiModel> passkeys;
  // Only passkeys for the requesting relying party count. A login with three passkeys, one of them
  // for that party, leaves one here and is reported without a sheet; if two were for it, the sheet
  // would ask which.
  std::copy_if(login.passkeys.begin(), login.passkeys.end(), std::back_inserter(passkeys),
               [&](const PasskeyUiModel& p) { return p.rpId == parameters->relyingPartyIdentifier; });
  if (passkeys.size() == 1) {
    report(AutoFillAction::authenticatePasskey(login, passkeys.front(), *parameters));
  } else if (passkeys.size() > 1) {
    // The sheet carries its own copies of the login and the parameters, so it does not depend on
    // the selection or the collection while open.
    sheet.set(Sheet::selectPasskey(login, *parameters));
  } else {
    autofillOrAskToAssociate(login);
  }
}

void LoginListView::autofillOrAskToAssociate(const LoginUiModel& login) const {
  if (isMatched(login)) {
    report(AutoFillAction::autofillPassword(login, std::nullopt));
  } else {
    // Holding a login here is what presents the dialog; for an unmatched one body() gives it the
    // associate wording.
    selectedLogin.set(login);
  }
}

// Builds the table from the model's current collection. The row closures hold copies of the term,
// the provider and the selection binding, because the table may call them after this method has
// returned.
ui::Node LoginListView::table() const {
  auto& model = *viewModel.get();
  const LoginCollection& collection = model.collection.get();
  auto provider = ContextContainer::shared().favIconsProvider()();
  const std::string term = searchTerm.get();
  auto select = selectedLoginId.binding();

  // Every cell fills its cell, takes clicks over all of it, is labelled by the user name, and
  // selects its row (beside the table's own handling of the click).
  auto cell = [select](ui::Node content, const LoginUiModel& login) {
    content.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::leading()})
        .contentShape()
        .accessibilityLabel(login.emailOrUsername)
        .onTapGesture([select, id = login.id] { select.set(id); });
    return content;
  };
  auto dateCell = [cell](const std::optional<std::string>& date, const LoginUiModel& login) {
    // A login without a date, such as one never autofilled, shows the "--" text so that its cell
    // is not blank.
    auto shown = ui::Text(date ? ui::TextValue(*date) : text("--"));
    shown.foregroundStyle(ui::HierarchicalStyle::secondary).lineLimit(std::nullopt).fixedSize(false, true);
    return cell(std::move(shown), login);
  };
  std::vector<ui::TableColumn<LoginRow>> columns{
      {.title = text("Item"),
       .comparator = column(LoginSortKey::title, &LoginUiModel::title),
       .minWidth = 200,
       .idealWidth = 250,
       .maxWidth = 400,
       .cell =
           [cell, provider, term](const LoginRow& row) {
             const LoginUiModel& login = *row;
             // The thumbnail starts from the title's initials and needs the login itself for the
             // id it sends to the provider.
             LoginSquircleThumbnail thumbnail{
                 .provider = provider,
                 .thumbnailData = DesignSystem::SquircleThumbnailData::initials(Core::initials(login.title)),
                 .login = login};
             return cell(ItemRow{.thumbnail = std::move(thumbnail),
                                 .title = login.title,
                                 .titleLineLimit = 2,
                                 .description = login.emailOrUsername,
                                 .descriptionLineLimit = 1,
                                 .searchTerm = term,
                                 .twoFaEnabled = login.twoFaEnabled,
                                 .shared = login.shared},
                         login);
           }},
      {.title = text("Last autofilled at"),
       .comparator = column(LoginSortKey::lastAutofilledSortDate, &LoginUiModel::lastAutofilledSortDate),
       .minWidth = 140,
       .maxWidth = 180,
       .cell = [dateCell](const LoginRow& row) { return dateCell(row->lastAutofilledDateString, *row); }},
      {.title = text("Modified at"),
       .comparator = column(LoginSortKey::modificationDate, &LoginUiModel::modificationDate),
       .minWidth = 140,
       .maxWidth = 180,
       .cell = [dateCell](const LoginRow& row) { return dateCell(row->modificationDateString, *row); }},
      {.title = text("Created at"),
       .comparator = column(LoginSortKey::creationDate, &LoginUiModel::creationDate),
       .minWidth = 140,
       .maxWidth = 180,
       .cell = [dateCell](const LoginRow& row) { return dateCell(row->creationDateString, *row); }},
  };

  std::vector<ui::TableSection<LoginRow>> sections;
  // For a registration the model scores every login 0, so all rows fall into the second list, and
  // headers about suggestions would say nothing.
  const bool flat = model.isPasskeyRegistration();
  if (flat) {
    sections.emplace_back(std::nullopt, collection.matched.shared());
    sections.emplace_back(std::nullopt, collection.notMatched.shared());
  } else {
    std::optional<ui::TextValue> header;
    if (auto url = model.urlForNewLogin()) {
      // "No suggestions" is shown only when nothing matched and no search is active. With a term
      // typed, an empty section may be the search's doing, so the header stays "Suggestions for".
      header = collection.matched.empty() && term.empty() ? text("No suggestions for %@", *url)
                                                          : text("Suggestions for %@", *url);
    }
    // This section is added even when empty, because its header is what tells the user there are
    // no suggestions; the "Other items" section is left out when it has no rows.
    sections.emplace_back(std::move(header), collection.matched.shared());
    if (!collection.notMatched.empty()) sections.emplace_back(text("Other items"), collection.notMatched.shared());
  }
  // The row identity is the login's id, the same value the cells' taps put into `selectedLoginId`,
  // so both ways of selecting agree.
  auto node = ui::Table<LoginRow>(std::move(sections), [](const LoginRow& row) { return row->id; }, select,
                                  sortOrder.binding(), std::move(columns), /*sectioned=*/!flat);
  node.identifier("logins").animation(collection);
  return DesignSystem::showSpinner(std::move(node), model.isSorting.get(), true);
}

ui::Node LoginListView::content() const {
  const LoginListViewState& state = viewModel.get()->state.get();
  if (const auto* loaded = std::get_if<LoginListViewState::Loaded>(&state.value)) {
    // A host without logins gets the message below, while a search that finds nothing still shows
    // the table, as `isEmpty` is set from the full list at load.
    if (!loaded->isEmpty) return table();
    auto message = ui::Text(text("You don't have any logins yet"));
    message.font(ui::Font::headline())
        .foregroundStyle(KeltoColor::textWeak())
        .padding(ui::Edges::top, 8)
        .padding(ui::Edges::bottom, 16);
    auto empty = ui::VStack(KeltoIcon::noVaults(), std::move(message));
    empty.padding();
    return empty;
  }
  if (const auto* error = std::get_if<LoginListViewState::Error>(&state.value)) {
    // The button's callback is an ordinary function, so it starts a task on the screen's executor
    // to run the coroutine. load() moves an error state back to loading, which brings the progress
    // view up again.
    auto retry = [self = *this] {
      ui::Task(self.environment.executor(), [self]() -> asio::awaitable<void> { co_await self.loadLogins(); });
    };
    return ui::VStack(ui::Spacer(), DesignSystem::RetryableErrorView(error->message, std::move(retry)), ui::Spacer());
  }
  return ui::VStack(ui::Spacer(), ui::ProgressView(), ui::Spacer());
}

ui::Node LoginListView::bottomBar() const {
  const auto& state = viewModel.get()->state.get();
  // Equal only to a loaded state that has logins, so the search field is absent while loading,
  // after an error and for an empty host.
  const bool hasLogins = state == LoginListViewState::loaded(false);
  auto settings = ui::Button([sheet = sheet] { sheet.set(Sheet::showSettings()); }, ui::Image("gear"));
  settings.help(text("Settings")).identifier("settings");
  ui::Node search;
  if (hasLogins) {
    search = ui::Node(DesignSystem::SearchField{.query = searchTerm.binding(), .placeholder = text("Search").text()});
    search.identifier("search").frame(ui::FlexFrameOptions{.maxWidth = 250});
  }
  // Leaving with Done means no login was chosen, so it is reported as a cancel.
  auto done = ui::Button(text("Done"), [self = *this] { self.report(AutoFillAction::cancel()); });
  done.buttonStyle(ui::ButtonStyle::borderedProminent);
  auto bar = ui::HStack(std::move(settings), std::move(search), ui::Spacer(), std::move(done));
  bar.padding();
  return bar;
}

// The variant is tested case by case: the passkey choice, then the settings, and what is left is
// the create form.
ui::Node LoginListView::sheetContent(const Sheet& shown) const {
  if (const auto* select = std::get_if<Sheet::SelectPasskey>(&shown.value)) {
    return PasskeySelectionView{
        .login = select->login,
        .relyingPartyId = select->parameters.relyingPartyIdentifier,
        .onSelect =
            [self = *this, login = select->login, parameters = select->parameters](const PasskeyUiModel& passkey) {
              // The sheet and the selection are cleared before the decision is reported. Without
              // clearing the id, choosing the same row again would be no change, and
              // handleSelection would not run.
              self.sheet.set(std::nullopt);
              self.selectedLoginId.set(std::nullopt);
              self.report(AutoFillAction::authenticatePasskey(login, passkey, parameters));
            },
        .onCancel =
            [self = *this] {
              self.sheet.set(std::nullopt);
              self.selectedLoginId.set(std::nullopt);
            },
    };
  }
  if (std::holds_alternative<Sheet::ShowSettings>(shown.value)) {
    return ConfigurationView{.copy2FaCode = copy2FaCode.binding(),
                             .openHostApp = UseCaseContainer::shared().openHostApp()(),
                             .bundle = &foundation::Bundle::main(),
                             .onClose = [sheet = sheet] { sheet.set(std::nullopt); }};
  }
  // A new form and model at every opening, for the website the request names.
  return ui::Node(CreateLoginView(std::make_shared<CreateLoginViewModel>(viewModel.get()->urlForNewLogin())));
}

std::vector<ui::AlertButton> LoginListView::confirmButtons() const {
  const auto& login = selectedLogin.get();
  // The dialog asks for its buttons through a callback, so the login may already be gone by then;
  // no login gives no buttons.
  if (!login) return {};
  // The login is copied into the action, so the button keeps working once the state behind the
  // dialog is reset.
  auto autofill = [self = *this, login = *login] { self.report(AutoFillAction::autofillPassword(login, std::nullopt)); };
  ui::AlertButton cancel{text("Cancel"), ui::ButtonRole::cancel, [self = *this] {
                           self.selectedLoginId.set(std::nullopt);
                           self.selectedLogin.set(std::nullopt);
                         }};
  if (isMatched(*login)) return {{text("Autofill"), ui::ButtonRole::none, autofill}, cancel};
  auto associate = [self = *this, login = *login] {
    // The second argument is the only difference from the plain autofill action: an address here
    // asks for the association, and none leaves the login's addresses alone.
    self.report(AutoFillAction::autofillPassword(login, self.viewModel.get()->urlForNewLogin()));
  };
  return {{text("Just autofill"), ui::ButtonRole::none, autofill},
          {text("Associate and autofill"), ui::ButtonRole::none, associate},
          cancel};
}

std::vector<ui::AlertButton> LoginListView::registrationButtons() const {
  // Cancel is there in every case. Confirm joins it only when both the chosen login and the
  // request exist, so registerPasskey is not reported with either one missing.
  std::vector<ui::AlertButton> buttons{{text("Cancel"), ui::ButtonRole::cancel, [self = *this] {
                                          self.selectedLoginId.set(std::nullopt);
                                          self.selectedRegistrationLogin.set(std::nullopt);
                                        }}};
  const auto& login = selectedRegistrationLogin.get();
  const auto& request = viewModel.get()->passkeyRegistrationRequest();
  if (login && request) {
    buttons.push_back({text("Confirm"), ui::ButtonRole::none, [self = *this, login = *login, request] {
                         self.report(AutoFillAction::registerPasskey(login, request));
                       }});
  }
  return buttons;
}

ui::Node LoginListView::body() const {
  auto& model = *viewModel.get();
  auto screen = ui::VStack({.spacing = 0}, content(), ui::Divider(), bottomBar());
  screen.frame(ui::FrameOptions{.width = 770, .height = 500}).animation(model.state.get());

  // Runs when the screen appears. If the logins are already loaded, load() returns at once and
  // only the filter is applied again.
  screen.task([self = *this]() -> asio::awaitable<void> { co_await self.loadLogins(); });
  screen.onChange(searchTerm.get(), [self = *this](const std::string&, const std::string& term) {
    self.viewModel.get()->filterLogins(term);
  });
  screen.onChange(sortOrder.get(), [self = *this](const auto&, const std::vector<ui::KeyPathComparator<LoginRow>>& order) {
    // Only the first comparator counts; with none there is nothing to sort by and the rows stay as
    // they are.
    if (order.empty()) return;
    // The table's comparator works on row pointers, the model's on logins, so only the key and
    // direction are carried over and a new one is built.
    self.viewModel.get()->sort(loginComparator(order.front().key(), order.front().order()));
  });
  screen.onChange(selectedLoginId.get(), [self = *this](const std::optional<std::string>&,
                                                       const std::optional<std::string>& id) { self.handleSelection(id); });

  // The dialogs' texts quote the site and the title with straight double quotes.
  const std::string url = model.urlForNewLogin().value_or("");
  const auto& chosen = selectedLogin.get();
  // With no login chosen the dialog is closed and either wording would do; this value just lets
  // the texts below be built on every pass.
  const bool matched = !chosen || isMatched(*chosen);
  const std::string chosenTitle = chosen ? chosen->title : "";
  auto confirmMessage = matched ? text("Do you want to autofill on \"%@\" with \"%@\"?", url, chosenTitle)
                                : text("Would you want to associate \"%@\" with \"%@\"", url, chosenTitle);
  // The dialog is open as long as `selectedLogin` holds a value. Its buttons are made when asked
  // for, while the message is fixed to the text computed in this pass.
  screen.alert(matched ? text("Confirm autofill") : text("Associate URL?"),
               DesignSystem::bindingOptional(selectedLogin.binding()), [self = *this] { return self.confirmButtons(); },
               [message = confirmMessage.text()] { return std::optional<std::string>(message); });
  const auto& registering = selectedRegistrationLogin.get();
  const std::string registeringTitle = registering ? registering->title : "";
  screen.alert(text("Create passkey"), DesignSystem::bindingOptional(selectedRegistrationLogin.binding()),
               [self = *this] { return self.registrationButtons(); },
               [message = text("A passkey will be created for the \"%@\" login.", registeringTitle).text()] {
                 return std::optional<std::string>(message);
               });
  // The id is the case's name alone, so two passkey sheets for different logins count as the same
  // sheet.
  screen.sheet<Sheet>(sheet.binding(), [](const Sheet& s) { return s.id(); },
                      [self = *this](const Sheet& s) { return self.sheetContent(s); });
  return screen;
}

}  // namespace AutoFillEngine
