#pragma once

// What the screens' tests share: the environment of every test of the program (date texts in
// en_US and UTC seen from samples::kSampleNow, the standard defaults in memory), golden dumps in
// testdata/, and a stage that shows a screen only once a test has made its doubles on the
// driver's clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"

namespace AutoFillEngine::testing {

// Compares `dump` with testdata/<name>.txt; with KELTO_UPDATE_GOLDEN=1 in the environment it
// writes the file instead (and the test still passes).
void expectGolden(std::string_view name, const std::string& dump);

// The stage's switch: a screen shows while `shown` is true.
class Stage : public ui::Observable {
 public:
  ui::Published<bool> shown{this, false};
};

// Shows `content()` while the stage's switch is on (taking it out makes the screen go away).
struct Staged {
  std::shared_ptr<Stage> stage;
  std::function<ui::Node()> content;
  ui::Node body() const { return stage->shown.get() ? content() : ui::Node(); }
};

}  // namespace AutoFillEngine::testing
