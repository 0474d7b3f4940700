/*
 * Builds the popover for making a password or passphrase and wires its controls to the model.
 * Controls write the stored options through bindings; body() takes a snapshot of those options,
 * and a change in a snapshot field runs a handler that generates from freshly read options. The
 * model publishes the new text, and a change of that text in turn asks for its rating. The first
 * text comes from the task at the end of body(). The flag given to generatePassphrase decides
 * whether a handler asks for new words or accepts the cached ones.
 */
#include "AutoFillEngine/Screens/password_generator.h"

#include <algorithm>

#include "AutoFillEngine/Screens/generate_password_image.h"
#include "AutoFillEngine/engine_bundle.h"
#include "DesignSystem/catalogue.h"
#include "platform/ui/nodes/text_metrics.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;

// Looks the key up in the engine's bundle. The regenerate button's help text is looked up in the
// main bundle, so it does not go through here.
ui::TextValue engineText(std::string_view key) { return ui::localized(key, engineBundle()); }

const ui::Color& colorOf(PasswordCharacterKind kind) {
  switch (kind) {
    case PasswordCharacterKind::digit: return KeltoColor::loginInteractionNormMajor2();
    case PasswordCharacterKind::symbol: return KeltoColor::aliasInteractionNormMajor2();
    case PasswordCharacterKind::other: break;
  }
  return KeltoColor::textNorm();
}

ui::Node strengthLabel(PasswordStrength strength) {
  // The starting pair is the one for strong, whose case below changes nothing. The colour is held
  // by pointer because a reference could not be made to name another colour in the cases.
  const char* symbol = "checkmark.shield.fill";
  const ui::Color* color = &KeltoColor::signalSuccess();
  switch (strength) {
    case PasswordStrength::vulnerable:
      symbol = "xmark.shield.fill";
      color = &KeltoColor::signalDanger();
      break;
    case PasswordStrength::weak:
      symbol = "exclamationmark.shield.fill";
      color = &KeltoColor::signalWarning();
      break;
    case PasswordStrength::strong: break;
  }
  return ui::Label(title(strength), symbol).font(ui::Font::headline()).bold().foregroundStyle(*color);
}

// A switch whose label takes the full width, aligned to the leading edge.
ui::Node optionSwitch(std::string_view key, ui::Binding<bool> isOn) {
  // Both tabs have a switch labelled "Include numbers"; the binding passed in, not the label,
  // decides which stored option it changes.
  return ui::Toggle(std::move(isOn), ui::Text(engineText(key)).frame(ui::FlexFrameOptions{
                                         .maxWidth = ui::infinity, .alignment = ui::Alignment::leading()}))
      .toggleStyle(ui::ToggleStyle::switchStyle);
}

// A stored count as the slider shows it (within its range); moving the slider stores its value.
ui::Binding<double> sliderBinding(ui::Binding<double> stored, double (*inRange)(double)) {
  // Only the reading side clamps, so showing a stored 100 characters puts the slider at 64 and
  // leaves 100 in the store. The writing side ignores the old value and keeps the fraction: 23.7
  // is stored as 23.7, although 23 characters are generated.
  return stored.map<double>([inRange](double value) { return inRange(value); }, [](double, double value) { return value; });
}

}  // namespace

std::vector<ui::TextRun> passwordRuns(std::string_view password) {
  std::vector<ui::TextRun> runs;
  // Each entry holds the begin and end offsets of one user-perceived character, so a letter with a
  // combining accent or a joined emoji stays in one run. An empty password gives no runs.
  const auto characters = ui::graphemes(password);
  runs.reserve(characters.size());
  for (const auto& g : characters) {
    auto character = password.substr(g.begin, g.end - g.begin);
    runs.push_back(ui::TextRun{std::string(character), colorOf(passwordCharacterKind(character)), std::nullopt, "vi"});
  }
  return runs;
}

// The result is a lookup key for engineText, so changing a string here also changes which
// translation is looked up.
std::string_view separatorLabel(PassphraseWordSeparator separator) {
  switch (separator) {
    case PassphraseWordSeparator::numbersAndSymbols: return "Numbers and Symbols";
    case PassphraseWordSeparator::numbers: return "Numbers";
    case PassphraseWordSeparator::underscores: return "Underscores";
    case PassphraseWordSeparator::commas: return "Commas";
    case PassphraseWordSeparator::periods: return "Periods";
    case PassphraseWordSeparator::spaces: return "Spaces";
    case PassphraseWordSeparator::hyphens: return "Hyphens";
  }
  return "Hyphens";
}

// An unknown raw value of either enumeration becomes its default here without being written back.
// The counts are passed on as stored, neither clamped nor truncated: the model does that when it
// generates.
PasswordGeneratorOptions PasswordGenerator::options() const {
  // Read from the store itself: handlers and tasks hold copies of an earlier evaluation's view.
  return PasswordGeneratorOptions{
      .type = storedPasswordType(type.binding().get()),
      .passwordNumberOfCharacters = passwordNumberOfCharacters.binding().get(),
      .passwordSpecialCharacters = passwordSpecialCharacters.binding().get(),
      .passwordCapitalLetters = passwordCapitalLetters.binding().get(),
      .passwordIncludeNumbers = passwordIncludeNumbers.binding().get(),
      .passphraseNumberOfWords = passphraseNumberOfWords.binding().get(),
      .passphraseWordSeparator = storedWordSeparator(passphraseWordSeparator.binding().get()),
      .passphraseCapitalize = passphraseCapitalize.binding().get(),
      .passphraseIncludeNumbers = passphraseIncludeNumbers.binding().get(),
  };
}

void PasswordGenerator::generateRandomPassword() const { viewModel->generateRandomPassword(options()); }

// With false the model joins its cached words again, unless there are none or their number differs
// from the stored whole count; with true it draws new ones.
void PasswordGenerator::generatePassphrase(bool regenerateWords) const {
  viewModel->generatePassphrase(options(), regenerateWords);
}

void PasswordGenerator::generate() const { viewModel->generate(options()); }

ui::Node PasswordGenerator::body() const {
  // The change handlers at the end watch the fields of this snapshot, but generate from options()
  // read again. They watch the raw counts, so a move from 23.2 to 23.7 makes a new password
  // although both mean 23 characters.
  const auto current = options();
  const auto& model = viewModel.get();
  const std::string& password = model->password.get();
  const auto strength = model->strength.get();

  // Picking a tab stores the raw value of its type. An unknown stored number selects the memorable
  // tab and is replaced only when a tab is picked.
  auto typeBinding = type.binding().map<PasswordType>([](std::int64_t raw) { return storedPasswordType(raw); },
                                                      [](std::int64_t, PasswordType value) { return rawValue(value); });
  auto separatorBinding = passphraseWordSeparator.binding().map<PassphraseWordSeparator>(
      [](std::int64_t raw) { return storedWordSeparator(raw); },
      [](std::int64_t, PassphraseWordSeparator value) { return rawValue(value); });

  auto memorable = [=, this] {
    std::vector<ui::PickerItem<PassphraseWordSeparator>> separators;
    for (auto separator : kAllPassphraseWordSeparators) {
      separators.push_back({separator, ui::Text(engineText(separatorLabel(separator))).fixedSize()});
    }
    // The label shows the same whole count the model generates with: a stored 5.5 reads "5 words"
    // and 0 reads "1 words". The cast gives the 64-bit integer that %lld expects.
    const auto words = static_cast<std::int64_t>(wholeWords(current.passphraseNumberOfWords));
    return ui::VStack(
               ui::Slider(sliderBinding(passphraseNumberOfWords.binding(), &sliderWords), kMinNumberOfWords,
                          kMaxNumberOfWords, ui::Text(ui::localized("%lld words", engineBundle(), words)))
                   .identifier("passphraseNumberOfWords"),
               ui::Picker(engineText("Word separator"), separatorBinding, std::move(separators))
                   .frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()}),
               optionSwitch("Capitalize", passphraseCapitalize.binding()),
               optionSwitch("Include numbers", passphraseIncludeNumbers.binding()))
        .padding();
  };
  auto random = [=, this] {
    const auto characters = static_cast<std::int64_t>(wholeCharacters(current.passwordNumberOfCharacters));
    return ui::VStack(
               ui::Slider(sliderBinding(passwordNumberOfCharacters.binding(), &sliderCharacters),
                          kMinNumberOfCharacters, kMaxNumberOfCharacters,
                          ui::Text(ui::localized("%lld characters", engineBundle(), characters)))
                   .identifier("passwordNumberOfCharacters"),
               optionSwitch("Special characters", passwordSpecialCharacters.binding()),
               optionSwitch("Capital letters", passwordCapitalLetters.binding()),
               optionSwitch("Include numbers", passwordIncludeNumbers.binding()))
        .padding();
  };

  // A height set through this copy is the one a later evaluation reads as minHeight. The larger of
  // old and new is stored, so after 60 a text that needs only 40 leaves 60.
  auto heightSlot = maxPasswordHeight;
  auto self = *this;
  return ui::VStack(
             ui::Spacer().frame(ui::FrameOptions{.height = 8}),
             ui::Text(passwordRuns(password))
                 .identifier("generatedPassword")
                 .font(ui::Font::title().withMonospacedDigit())
                 .multilineTextAlignment(ui::TextAlignment::center)
                 .textSelection(true)
                 .padding(ui::Edges::horizontal)
                 .frame(ui::FlexFrameOptions{.minHeight = maxPasswordHeight.get()})
                 .onGeometryChange([heightSlot](double height) {
                   // Grows with a longer text and keeps that height while the popover is open.
                   heightSlot.set(std::max(heightSlot.get(), height));
                 }),
             strength ? strengthLabel(*strength) : ui::Node(),
             ui::TabView(typeBinding, std::vector<ui::Tab<PasswordType>>{
                                          {engineText("Memorable"), PasswordType::memorable, memorable},
                                          {engineText("Random"), PasswordType::random, random}})
                 .identifier("passwordType")
                 .padding(),
             ui::Divider(),
             ui::HStack(ui::Spacer(),
                        ui::Button([self] { self.generate(); }, ui::Node(GeneratePasswordImage{}))
                            .identifier("regenerate")
                            .help(ui::localized("Generate another password", foundation::Bundle::main())),
                        ui::Button(engineText("Fill password"),
                                   [self, password] {
                                     // The lambda holds its own copy of the text from this
                                     // evaluation, so exactly that text is handed over. The
                                     // popover is dismissed only after the form has received it.
                                     self.onFill(password);
                                     self.environment.dismiss();
                                   })
                            .buttonStyle(ui::ButtonStyle::borderedProminent)
                            // An empty text would wipe what the user typed into the form.
                            .disabled(password.empty()))
                 .padding())
      .frame(ui::FrameOptions{.width = 400})
      .onChange(current.type,
                [self](PasswordType, PasswordType now) {
                  // Coming back to this tab joins the cached words again, so the user finds the
                  // same words as before. Calling generate() here would draw new ones.
                  if (now == PasswordType::memorable) {
                    self.generatePassphrase(false);
                  } else {
                    // Random passwords are not cached, so each switch to this tab asks for a new
                    // one.
                    self.generateRandomPassword();
                  }
                })
      .onChange(current.passwordNumberOfCharacters, [self](double, double) { self.generateRandomPassword(); })
      .onChange(current.passwordSpecialCharacters, [self](bool, bool) { self.generateRandomPassword(); })
      .onChange(current.passwordCapitalLetters, [self](bool, bool) { self.generateRandomPassword(); })
      .onChange(current.passwordIncludeNumbers, [self](bool, bool) { self.generateRandomPassword(); })
      .onChange(current.passphraseNumberOfWords, [self](double, double) { self.generatePassphrase(true); })
      .onChange(current.passphraseWordSeparator,
                [self](PassphraseWordSeparator, PassphraseWordSeparator) { self.generatePassphrase(false); })
      .onChange(current.passphraseCapitalize, [self](bool, bool) { self.generatePassphrase(false); })
      .onChange(current.passphraseIncludeNumbers, [self](bool, bool) { self.generatePassphrase(false); })
      .onChange(password, [model](const std::string&, const std::string&) { model->updatePasswordStrength(); })
      .task([self]() -> asio::awaitable<void> {
        // Gives the popover its first text; a fresh model starts with an empty one, which keeps
        // the fill button disabled. Nothing is awaited here.
        self.generate();
        co_return;
      });
}

}  // namespace AutoFillEngine
