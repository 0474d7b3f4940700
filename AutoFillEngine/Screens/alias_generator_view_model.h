#pragma once

// The alias generator's model: it loads the alias options (a built-in sample set handed out
// after half a second), keeps the prefix being typed, the chosen suffix and mailboxes, and
// validates the prefix through the alias-prefix use case. Main actor only; nothing is stored.

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/Screens/alias_records.h"
#include "platform/dispatch/clock.h"
#include "platform/ui/observable.h"

namespace AutoFillEngine {

// The options' loading state: loaded with the options, ended with an error, or under way.
// No equality: every write of it tells the observers.
struct AliasGeneratorState {
  struct Loaded {
    AliasOptions options;
  };
  struct Error {
    std::exception_ptr error;
  };
  struct Loading {};
  std::variant<Loaded, Error, Loading> value;

  static AliasGeneratorState loaded(AliasOptions options) { return {Loaded{std::move(options)}}; }
  static AliasGeneratorState error(std::exception_ptr error) { return {Error{std::move(error)}}; }
  static AliasGeneratorState loading() { return {Loading{}}; }

  // The options when loaded, else null.
  const AliasOptions* options() const;
  // The error when loading failed, else null.
  const std::exception_ptr* failure() const;
  bool isLoading() const { return std::holds_alternative<Loading>(value); }
};

// The built-in options: three suffixes and three mailboxes on reserved example domains.
AliasOptions sampleAliasOptions();

class AliasGeneratorViewModel : public ui::Observable {
 public:
  // A model for one sheet, starting from `prefix` (not validated); loads nothing yet.
  explicit AliasGeneratorViewModel(std::string prefix);

  ui::Published<AliasGeneratorState> state{this, AliasGeneratorState::loading()};
  ui::Published<std::string> prefix;
  ui::Published<std::optional<AliasPrefixError::Case>> prefixError{this};  // the refusal's case
  ui::Published<std::optional<Suffix>> selectedSuffix{this};
  ui::Published<std::vector<AliasLinkedMailbox>> selectedMailboxes{this};

  // Sets `state` to loading, waits 0.5 s on `clock`, then selects the first sample suffix and
  // mailbox and sets `state` to loaded, in one turn. A cancelled wait sets `state` to the error
  // and keeps the selections. Never throws; the model stays alive until it ends.
  asio::awaitable<void> loadOptions(dispatch::Clock& clock);

  // Runs the use case on `prefix`: `prefixError` is cleared when it accepts, else the case.
  void validatePrefix();

 private:
  di::Injected<std::shared_ptr<ValidateAliasPrefixUseCase>> validateAliasPrefix_;
};

}  // namespace AutoFillEngine
