/*
 * Checks the alias model without a screen: the timing, cancellation and repetition of a load, the
 * sample data, the prefix rules, and which writes notify observers. The load tests drive the
 * coroutine by hand: startLoading() spawns it and runs it up to its wait, advance() moves the
 * manual clock and runs what has become ready, and `ended` and `threw` record how it finished.
 * Nothing runs between these calls, so the model can be inspected in the middle of a wait.
 */
#include "AutoFillEngine/Screens/alias_generator_view_model.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "AutoFillEngine/Screens/creation_test_support.h"
#include "platform/foundation/localized_error.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;
using testing::countNotifications;

class AliasGeneratorModelTest : public testing::CreationTest {
 protected:
  // Starts loadOptions on the test's io_context and manual clock.
  void startLoading() {
    // Binding the slot to the completion handler is what lets cancel.emit() reach the wait inside
    // loadOptions. A slot holds one handler at a time, so a later start takes it over.
    asio::co_spawn(io, model->loadOptions(clock),
                   asio::bind_cancellation_slot(cancel.slot(), [this](std::exception_ptr e) {
                     ended = true;
                     threw = e != nullptr;
                   }));
    // Without this the spawned coroutine would not have run up to its wait, and a following
    // advance() would move the clock before the wait had begun.
    dispatch::run_ready(io);
  }
  void advance(dispatch::Duration by) {
    // Moving the clock only makes the wait due; running the context afterwards is what resumes the
    // coroutine.
    clock.advance(by);
    dispatch::run_ready(io);
  }

  asio::io_context io;
  dispatch::ManualClock clock;
  asio::cancellation_signal cancel;
  bool ended = false, threw = false;
  std::shared_ptr<AliasGeneratorViewModel> model = std::make_shared<AliasGeneratorViewModel>("My.Prefix");
};

TEST_F(AliasGeneratorModelTest, StartsLoadingWithTheGivenPrefixUnvalidated) {
  EXPECT_TRUE(model->state->isLoading());
  EXPECT_EQ(*model->prefix, "My.Prefix");  // refused text, kept as given
  EXPECT_FALSE(*model->prefixError);
  EXPECT_FALSE(*model->selectedSuffix);
  EXPECT_TRUE(model->selectedMailboxes->empty());
}

TEST_F(AliasGeneratorModelTest, LoadsAtHalfASecondWithTheFirstSuffixAndMailbox) {
  // Attached before the load starts, so that the write of the loading state is counted too.
  auto observer = countNotifications(*model);
  startLoading();
  advance(499ms);
  EXPECT_TRUE(model->state->isLoading());
  EXPECT_FALSE(*model->selectedSuffix);
  EXPECT_FALSE(ended);

  advance(1ms);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(threw);
  const auto samples = sampleAliasOptions();
  ASSERT_NE(model->state->options(), nullptr);
  EXPECT_EQ(model->state->options()->suffixes, samples.suffixes);
  EXPECT_EQ(model->state->options()->mailboxes, samples.mailboxes);
  EXPECT_TRUE(model->state->options()->canCreateAlias);
  EXPECT_EQ(*model->selectedSuffix, samples.suffixes[0]);
  EXPECT_EQ(*model->selectedMailboxes, std::vector<AliasLinkedMailbox>{samples.mailboxes[0]});
  // loading (always told), the suffix, the mailboxes, loaded.
  EXPECT_EQ(observer->count, 4);
}

TEST_F(AliasGeneratorModelTest, SampleSuffixesAreAnAtSignAndTheirExampleDomain) {
  const auto samples = sampleAliasOptions();
  // ASSERT rather than EXPECT, because the loop below indexes both lists up to 2.
  ASSERT_EQ(samples.suffixes.size(), 3u);
  ASSERT_EQ(samples.mailboxes.size(), 3u);
  const std::vector<bool> custom{false, false, true};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& s = samples.suffixes[i];
    EXPECT_EQ(s.suffix, "@" + s.domain);
    EXPECT_TRUE(s.domain.ends_with("example.com") || s.domain.ends_with("example.net") ||
                s.domain.ends_with("example.org"))
        << s.domain;
    EXPECT_EQ(s.signedSuffix, "signed_suffix_" + std::to_string(i + 1));
    EXPECT_EQ(s.isCustom, custom[i]);
    EXPECT_EQ(samples.mailboxes[i].id, static_cast<std::int64_t>(i + 1));
  }
}

TEST_F(AliasGeneratorModelTest, ACancelledWaitGivesTheErrorAndKeepsTheSelections) {
  startLoading();
  // 300 ms lies inside the 500 ms wait, so the signal finds the coroutine suspended there.
  advance(300ms);
  cancel.emit(asio::cancellation_type::terminal);
  // The cancelled wait resumes only when the context runs; the model then stores the error and the
  // handler sets `ended`.
  dispatch::run_ready(io);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(threw);  // loadOptions never throws
  ASSERT_NE(model->state->failure(), nullptr);
  EXPECT_FALSE(foundation::localizedDescription(*model->state->failure()).empty());
  EXPECT_FALSE(*model->selectedSuffix);
  EXPECT_TRUE(model->selectedMailboxes->empty());

  // A retry loads, and a later cancelled load keeps what the user chose.
  ended = false;
  // The same model can load again after an error, with a fresh wait of 500 ms.
  startLoading();
  EXPECT_TRUE(model->state->isLoading());
  advance(500ms);
  ASSERT_NE(model->state->options(), nullptr);
  const auto samples = sampleAliasOptions();
  // Neither choice is the default of a finished load, so keeping them can be told apart from a
  // reset to the first suffix and mailbox.
  model->selectedSuffix = samples.suffixes[2];
  model->selectedMailboxes = std::vector<AliasLinkedMailbox>{samples.mailboxes[0], samples.mailboxes[1]};
  startLoading();
  cancel.emit(asio::cancellation_type::terminal);
  dispatch::run_ready(io);
  EXPECT_NE(model->state->failure(), nullptr);
  EXPECT_EQ(*model->selectedSuffix, samples.suffixes[2]);
  EXPECT_EQ(model->selectedMailboxes->size(), 2u);
}

TEST_F(AliasGeneratorModelTest, AReloadResetsTheSelection) {
  startLoading();
  advance(500ms);
  const auto samples = sampleAliasOptions();
  model->selectedSuffix = samples.suffixes[2];
  model->selectedMailboxes = std::vector<AliasLinkedMailbox>{samples.mailboxes[0], samples.mailboxes[1]};
  startLoading();
  EXPECT_TRUE(model->state->isLoading());
  EXPECT_EQ(*model->selectedSuffix, samples.suffixes[2]);  // kept while waiting
  // The finished load writes the first suffix and mailbox over the user's choice.
  advance(500ms);
  EXPECT_EQ(*model->selectedSuffix, samples.suffixes[0]);
  EXPECT_EQ(*model->selectedMailboxes, std::vector<AliasLinkedMailbox>{samples.mailboxes[0]});
}

TEST_F(AliasGeneratorModelTest, ValidatesThePrefixThroughTheUseCase) {
  using C = AliasPrefixError::Case;
  struct Case {
    std::string prefix;
    std::optional<C> error;
  };
  // An entry can break several rules, and the table fixes which one is reported: ".." also starts
  // and ends with a dot, yet counts as consecutive dots. The length limit is pinned from both
  // sides, with 39 characters accepted and 40 refused. One model serves all entries, so an
  // accepted prefix after a refused one also shows that the error is cleared.
  const Case kCases[] = {
      {"", C::emptyPrefix},
      {"a..b", C::twoConsecutiveDots},
      {".ab", C::dotAtTheStart},
      {"ab.", C::dotAtTheEnd},
      {"abC", C::disallowedCharacters},
      {"..", C::twoConsecutiveDots},  // before the first-dot rule
      {std::string(39, 'a'), std::nullopt},
      {std::string(40, 'a'), C::prefixToLong},
      {"é", C::disallowedCharacters},
      {"a.b-c_d9", std::nullopt},  // clears the earlier error
  };
  for (const auto& c : kCases) {
    model->prefix = c.prefix;
    model->validatePrefix();
    EXPECT_EQ(model->prefixError->has_value(), c.error.has_value()) << c.prefix;
    // Both are tested before the dereference: if the expected error is missing, the check above
    // has already failed and the loop goes on to the next entry.
    if (c.error && *model->prefixError) {
      EXPECT_EQ(**model->prefixError, *c.error) << c.prefix;
    }
    EXPECT_EQ(*model->prefix, c.prefix);  // validation never changes it
  }
}

TEST_F(AliasGeneratorModelTest, EqualWritesTellNobody) {
  auto observer = countNotifications(*model);
  model->prefix = "abc";
  model->prefix = "abc";
  // The second "abc" equals the stored value, so two writes give one notification.
  EXPECT_EQ(observer->count, 1);
  model->prefix = "";
  model->validatePrefix();
  model->validatePrefix();  // the same error again
  // 1 so far, plus the write of "" and the first emptyPrefix error, makes 3; the repeated
  // validation writes an equal error and adds nothing.
  EXPECT_EQ(observer->count, 3);
  model->selectedSuffix = sampleAliasOptions().suffixes[0];
  model->selectedSuffix = sampleAliasOptions().suffixes[0];
  model->selectedMailboxes = sampleAliasOptions().mailboxes;
  model->selectedMailboxes = sampleAliasOptions().mailboxes;
  // One more for the suffix and one for the mailboxes: 3 + 2 = 5.
  EXPECT_EQ(observer->count, 5);
  model->state = AliasGeneratorState::loading();
  model->state = AliasGeneratorState::loading();  // the state has no equality
  // Both writes count, 5 + 2 = 7, although the model was in the loading state from the start.
  EXPECT_EQ(observer->count, 7);
}

}  // namespace
}  // namespace AutoFillEngine
