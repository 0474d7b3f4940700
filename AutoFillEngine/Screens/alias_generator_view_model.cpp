/*
 * Takes the alias model through a load: loading, a half-second wait, then either the wait's error
 * or the sample options with the first suffix and mailbox selected. Prefix validation runs apart
 * from this and writes only the prefix error.
 */
#include "AutoFillEngine/Screens/alias_generator_view_model.h"

#include <asio/use_awaitable.hpp>

#include <chrono>

namespace AutoFillEngine {

// The pointer leads into `value`, so assigning the state again invalidates it.
const AliasOptions* AliasGeneratorState::options() const {
  const auto* loaded = std::get_if<Loaded>(&value);
  return loaded ? &loaded->options : nullptr;
}

const std::exception_ptr* AliasGeneratorState::failure() const {
  const auto* failed = std::get_if<Error>(&value);
  return failed ? &failed->error : nullptr;
}

AliasOptions sampleAliasOptions() {
  return AliasOptions{
      .suffixes = {{"@alias.example.com", "alias.example.com", "signed_suffix_1", false},
                   {"@example.net", "example.net", "signed_suffix_2", false},
                   {"@custom.example.org", "custom.example.org", "signed_suffix_3", true}},
      .mailboxes = {{1, "john.doe@example.com"}, {2, "john.doe@example.net"}, {3, "jane.roe@example.org"}},
      .canCreateAlias = true,
  };
}

AliasGeneratorViewModel::AliasGeneratorViewModel(std::string initialPrefix)
    : prefix(this, std::move(initialPrefix)), validateAliasPrefix_(UseCaseContainer::shared().validateAliasPrefix()) {}

asio::awaitable<void> AliasGeneratorViewModel::loadOptions(dispatch::Clock& clock) {
  // The sheet's task may outlive the sheet's last reference to the model.
  auto self = std::static_pointer_cast<AliasGeneratorViewModel>(shared_from_this());
  state = AliasGeneratorState::loading();
  try {
    co_await dispatch::async_sleep(clock, std::chrono::milliseconds(500), asio::use_awaitable);
  } catch (...) {
    state = AliasGeneratorState::error(std::current_exception());
    co_return;
  }
  auto options = sampleAliasOptions();
  // Both selections are written before `state`, with no suspension between, so whoever sees the
  // loaded state finds them set. front() needs both lists to be non-empty, which the sample is.
  selectedSuffix = options.suffixes.front();
  selectedMailboxes = std::vector<AliasLinkedMailbox>{options.mailboxes.front()};
  state = AliasGeneratorState::loaded(std::move(options));
}

void AliasGeneratorViewModel::validatePrefix() {
  try {
    validateAliasPrefix_->execute(prefix.get());
    prefixError = std::nullopt;
  } catch (const AliasPrefixError& error) {
    // The use case refuses by throwing; another exception type would pass to the caller and leave
    // `prefixError` as it was.
    prefixError = error.value;
  }
}

}  // namespace AutoFillEngine
