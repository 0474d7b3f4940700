/*
 * Fixes locale, time zone, clock and user defaults for the test program, and maps golden names to
 * files.
 */
#include "AutoFillEngine/Screens/screen_test_support.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/wall_clock.h"
#include "platform/foundation/user_defaults.h"
#include "testing/golden.h"

namespace AutoFillEngine::testing {
namespace {

class ScreenTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setDateFormattingLocale("en_US", "UTC");
    // Held in an optional so the fixed time starts in SetUp and ends in TearDown, not with the
    // object's lifetime.
    now_.emplace(samples::kSampleNow);
    foundation::UserDefaults::setStandard(foundation::UserDefaults::inMemory());
  }
  void TearDown() override { now_.reset(); }

 private:
  std::optional<ScopedFixedNow> now_;
};

// Initialised before main runs the tests; GoogleTest takes ownership, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScreenTestEnvironment);

}  // namespace

void expectGolden(std::string_view name, const std::string& dump) {
  testsupport::expectGoldenFile(std::string(KELTO_SCREENS_TESTDATA) + "/" + std::string(name) + ".txt", dump);
}

}  // namespace AutoFillEngine::testing
