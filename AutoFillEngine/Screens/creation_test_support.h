#pragma once

// What the item-creation tests share: a fixture that puts the use-case doubles in the container
// and fixes the engine's now, locale and time zone, an observer that counts a model's
// notifications, the sheet host, and golden dumps in testdata/.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "AutoFillEngine/Screens/fake_creation_use_cases.h"
#include "AutoFillEngine/Screens/sheet_host.h"
#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/test_support.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine::testing {

class CountingObserver final : public ui::ModelObserver {
 public:
  void modelChanged() override { ++count; }
  int count = 0;
};

// Counts the notifications of `model` for the life of the returned observer.
inline std::shared_ptr<CountingObserver> countNotifications(const ui::Observable& model) {
  auto observer = std::make_shared<CountingObserver>();
  model.addObserver(observer);
  return observer;
}

class CreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseCaseContainer::shared().manager().resetForTesting();
    setDateFormattingLocale("en_US", "UTC");
    fakes = installCreationUseCaseDoubles();
  }
  void TearDown() override { UseCaseContainer::shared().manager().resetForTesting(); }

  CreationUseCaseDoubles fakes;
  ScopedFixedNow fixedNow{kNow};
};

using AutoFillEngine::SheetHost;
using AutoFillEngine::SheetState;

// Whether the screen shows a text (a Text element) reading exactly `text`, wherever it is.
bool showsText(ui::testing::ScreenDriver& screen, std::string_view text);

// Compares `dump` with testdata/<name>.txt; with KELTO_UPDATE_GOLDEN=1 in the environment it
// writes the file instead (and the test still passes).
void expectGolden(std::string_view name, const std::string& dump);

}  // namespace AutoFillEngine::testing
