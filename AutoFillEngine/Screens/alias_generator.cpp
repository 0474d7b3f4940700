/*
 * Draws the alias sheet and its mailbox popover from one shared view model. Opening the sheet
 * starts the model's load; until it ends, redacted lines stand in for the address and the
 * mailboxes, and then the model's selections fill both. The prefix field, the suffix picker and
 * the popover write through bindings straight into the model, and a change of the prefix runs the
 * validation that decides whether "Confirm" is enabled. "Confirm" tests the model again at the
 * press, hands over the choice if it is complete, and closes the sheet.
 */
#include "AutoFillEngine/Screens/alias_generator.h"

#include <algorithm>
#include <string>

#include "AutoFillEngine/engine_bundle.h"
#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"
#include "DesignSystem/retryable_error_view.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;

ui::TextValue engineText(std::string_view key) { return ui::localized(key, engineBundle()); }

const ui::FlexFrameOptions kFullWidthLeading{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()};

// A line of text drawn redacted, standing for a value still loading.
ui::Node placeholderLine() {
  // Ten copies make 100 characters; lineLimit(1) keeps them on one line, so the redacted bar does
  // not depend on the length of the text it stands for.
  std::string text;
  for (int i = 0; i < 10; ++i) text += "dummy text";
  return ui::Text(text).lineLimit(1).frame(ui::FlexFrameOptions{.maxWidth = ui::infinity}).redacted();
}

std::string joinedEmails(const std::vector<AliasLinkedMailbox>& mailboxes) {
  std::string out;
  for (const auto& mailbox : mailboxes) {
    // The separator goes in only once there is text before it: one mailbox gives its address
    // alone, two give "a, b", and an empty list gives an empty string.
    if (!out.empty()) out += ", ";
    out += mailbox.email;
  }
  return out;
}

}  // namespace

// Changes its own copy and returns it, so the caller must store the result. The order is that of
// the clicks: from {1}, a click on 3 gives {1, 3}, then one on 1 gives {3}, and one more on 3
// leaves {3}.
std::vector<AliasLinkedMailbox> afterClick(std::vector<AliasLinkedMailbox> selected, const AliasLinkedMailbox& mailbox) {
  auto it = std::find(selected.begin(), selected.end(), mailbox);
  if (it == selected.end()) {
    selected.push_back(mailbox);
  } else if (selected.size() > 1) {
    selected.erase(it);
  }
  return selected;
}

ui::Node MailboxSelector::body() const {
  // Builds the row at index i. The binding and the list are captured by value, so the closure does
  // not need this MailboxSelector to exist when it is called.
  auto rows = [selected = selected, mailboxes = mailboxes](std::size_t i) {
    const auto& mailbox = mailboxes[i];
    const auto current = selected.get();
    const bool isSelected = std::find(current.begin(), current.end(), mailbox) != current.end();
    // The action reads the binding again at the click rather than using `current`, so it starts
    // from the newest selection. The checkmark of an unselected row is transparent, not left out,
    // so a row keeps its layout when it is toggled.
    ui::Node row = ui::Button(
        [selected, mailbox] { selected.set(afterClick(selected.get(), mailbox)); },
        ui::Label(ui::TextValue(mailbox.email), ui::Image("checkmark").opacity(isSelected ? 1 : 0))
            .frame(kFullWidthLeading)
            .contentShape());
    row.buttonStyle(ui::ButtonStyle::plain).identifier("mailbox" + std::to_string(mailbox.id));
    // A divider follows each row but the last: three mailboxes get two dividers.
    return ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading}, row,
                      i + 1 < mailboxes.size() ? ui::Divider() : ui::Node());
  };
  // Rows are keyed by mailbox id, not by index, so the ids in the list must differ from one
  // another.
  return ui::ScrollView(
             ui::LazyVStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading}, mailboxes.size(), rows,
                            [mailboxes = mailboxes](std::size_t i) { return std::to_string(mailboxes[i].id); })
                 .padding())
      .identifier("mailboxes")
      .frame(ui::FrameOptions{.width = 250});
}

ui::Node AliasGenerator::body() const {
  // A closure below that lists `model` in its captures copies the shared_ptr, although this is a
  // reference, and so keeps the model alive after body() has returned.
  const auto& model = viewModel.get();
  const auto& state = model->state.get();
  // Points into the model's state, so it holds only until the next write of `state`. Closures that
  // run later must ask the model again, as the popover does.
  const AliasOptions* options = state.options();
  const bool loaded = options != nullptr;
  const bool advanced = showAdvancedOptions.get();
  // The button actions run after body() has returned, so they capture this copy instead of `this`.
  const auto self = *this;

  ui::Node content;
  // A failure replaces the content only; the button row is built below in either case, so the
  // sheet can still be closed.
  if (const auto* failure = state.failure()) {
    // The clock is captured by address, so it must outlive the retried load.
    auto retry = [model, executor = environment.executor(), clock = &environment.clock()] {
      // Not tied to the sheet: it only writes to the model.
      ui::Task(executor, [model, clock]() -> asio::awaitable<void> { co_await model->loadOptions(*clock); });
    };
    content = ui::VStack(ui::Spacer(), DesignSystem::RetryableErrorView(*failure, retry), ui::Spacer());
  } else {
    const auto& prefix = model->prefix.get();
    const auto& suffix = model->selectedSuffix.get();
    ui::Node preview = suffix ? ui::Text(prefix + suffix->suffix).font(ui::Font::title()).fixedSize(false, true)
                              : placeholderLine();
    preview.padding(ui::Edges::top, 8).padding(ui::Edges::bottom, 16).padding(ui::Edges::horizontal);

    ui::Node advancedOptions;
    // The flag stays on during a reload, so the box gives way to the disabled button and comes
    // back by itself once the options are loaded.
    if (loaded && advanced) {
      const auto& error = model->prefixError.get();
      std::vector<ui::PickerItem<std::optional<Suffix>>> suffixes;
      for (const auto& s : options->suffixes) {
        // The tag is the hash over all the fields of the suffix, so two entries with the same text
        // but different signed suffixes still get different tags, barring a collision.
        suffixes.push_back({s, ui::Text(s.suffix).tag(std::to_string(std::hash<Suffix>()(s)))});
      }
      advancedOptions = DesignSystem::groupBoxed(
          ui::VStack(
              ui::VStackOptions{.alignment = ui::HorizontalAlignment::center, .spacing = 0},
              ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading, .spacing = 4},
                         ui::Text(engineText("Prefix")),
                         ui::TextField(engineText("Enter a prefix"), ui::bind(model, &AliasGeneratorViewModel::prefix))
                             .textFieldStyle(ui::TextFieldStyle::plain),
                         error ? ui::Label(ui::TextValue(message(*error)), "exclamationmark.circle.fill")
                                     .font(ui::Font::callout())
                                     .foregroundStyle(KeltoColor::signalDanger())
                                     .fixedSize(false, true)
                               : ui::Node())
                  .frame(kFullWidthLeading)
                  .padding(8),
              ui::Divider(),
              ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading, .spacing = 4},
                         ui::Text(engineText("Suffix")),
                         ui::Picker(engineText("Suffix"), ui::bind(model, &AliasGeneratorViewModel::selectedSuffix),
                                    std::move(suffixes))
                             .labelsHidden()
                             .frame(kFullWidthLeading))
                  .frame(kFullWidthLeading)
                  .padding(8)),
          ui::Edges::horizontal, std::nullopt);
    } else {
      // Disabled until the options are there, because the box it opens lists options->suffixes.
      advancedOptions = ui::Button([self] { self.showAdvancedOptions.set(true); },
                                   ui::Label(engineText("Advanced options"), "gearshape"))
                            .buttonStyle(ui::ButtonStyle::plain)
                            .foregroundStyle(ui::HierarchicalStyle::secondary)
                            .disabled(!loaded);
    }

    // Unlike the preview this follows `loaded`, so during a reload the line turns back into the
    // placeholder even though the mailboxes stay selected.
    ui::Node forwardsTo = loaded ? ui::Text(joinedEmails(model->selectedMailboxes.get())) : placeholderLine();
    ui::Node row = DesignSystem::buttonEmbedded(
        ui::HStack(ui::Image("arrowshape.turn.up.forward")
                       .resizable()
                       .scaledToFit()
                       .frame(ui::FrameOptions{.width = 16})
                       .foregroundStyle(ui::HierarchicalStyle::secondary),
                   ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading},
                              ui::Text(engineText("Forwards to"))
                                  .font(ui::Font::callout())
                                  .foregroundStyle(ui::HierarchicalStyle::secondary),
                              std::move(forwardsTo))
                       .frame(kFullWidthLeading))
            .padding(8)
            .contentShape(),
        [self, loaded] {
          // The row is not disabled while loading, so the action itself has to ignore the press.
          if (loaded) self.showMailboxSelector.set(!self.showMailboxSelector.get());
        });
    // The options are looked up when the popover's content is built. If a reload or a failure has
    // replaced them by then, it gets an empty node rather than a stale pointer.
    row.identifier("forwardsTo").popover(showMailboxSelector.binding(), [model] {
      const auto* loadedOptions = model->state.get().options();
      if (!loadedOptions) return ui::Node();
      return ui::Node(MailboxSelector{ui::bind(model, &AliasGeneratorViewModel::selectedMailboxes),
                                      loadedOptions->mailboxes});
    });

    content = ui::ScrollView(
        ui::VStack(ui::Text(engineText("You're about to create:"))
                       .foregroundStyle(ui::HierarchicalStyle::secondary)
                       .padding(ui::Edges::top),
                   std::move(preview), std::move(advancedOptions),
                   DesignSystem::groupBoxed(std::move(row), ui::Edges::horizontal, std::nullopt), ui::Spacer())
            .animation(advanced));
  }

  // Stays false until an edit has been refused, so a first prefix of "" leaves "Confirm" enabled.
  // A missing suffix or mailbox does not disable the button either; its action tests for those.
  const bool prefixRefused = model->prefixError.get().has_value();
  // onChange sees edits of the prefix, not its first value, which is why the first prefix goes
  // unvalidated. The minimum height follows the flag alone: 350 once the advanced options were
  // opened, else 200.
  return ui::VStack(
             ui::VStackOptions{.spacing = 0}, std::move(content), ui::Divider(),
             ui::HStack(ui::Spacer(), ui::Button(engineText("Cancel"), [self] { self.environment.dismiss(); }),
                        ui::Button(engineText("Confirm"),
                                   [self] {
                                     const auto& m = self.viewModel.get();
                                     const auto& suffix = m->selectedSuffix.get();
                                     const auto& mailboxes = m->selectedMailboxes.get();
                                     if (suffix && !mailboxes.empty() && !m->prefixError.get()) {
                                       // Runs before dismiss(), so the receiver has the choice
                                       // before the sheet is told to close.
                                       self.onConfirm(AliasCreationInfo{m->prefix.get(), *suffix, mailboxes});
                                     }
                                     self.environment.dismiss();
                                   })
                            .buttonStyle(ui::ButtonStyle::borderedProminent)
                            .disabled(prefixRefused))
                 .padding())
      .frame(ui::FrameOptions{.width = 400})
      .frame(ui::FlexFrameOptions{.minHeight = advanced ? 350.0 : 200.0})
      .identifier("aliasGenerator")
      .onChange(model->prefix.get(), [model](const std::string&, const std::string&) { model->validatePrefix(); })
      .task([model, environment = environment]() -> asio::awaitable<void> {
        // A cancelled wait ends up in the model's error state, not as an exception in this task.
        co_await model->loadOptions(environment.clock());
      });
}

}  // namespace AutoFillEngine
