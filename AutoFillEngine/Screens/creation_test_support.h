#pragma once

// What the item-creation tests share: a fixture that puts the use-case doubles in the container
// and fixes the engine's now, locale and time zone, and an observer that counts a model's
// notifications.

#include <gtest/gtest.h>

#include <memory>

#include "AutoFillEngine/Screens/fake_creation_use_cases.h"
#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/test_support.h"
#include "platform/ui/observable.h"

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

}  // namespace AutoFillEngine::testing
