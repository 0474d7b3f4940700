#pragma once

// The screens `kelto-preview` can show. Each target that has screens to look at offers a function
// `registerPreviews(preview::Registry&)` (in its own namespace), and the tool calls every one of
// them (tools/preview/registrations.cpp): no static self-registration, since the linker drops
// objects of a static library that nothing references.
//
//   void registerPreviews(preview::Registry& registry) {
//     registry.add({.name = "host-status",
//                   .summary = "the host status screen",
//                   .samples = {"not-running", "locked", "unlocked"},
//                   .build = [](const preview::Context& context) {
//                     return ui::Node(HostStatusView{sampleBridge(context.sample),
//                                                    [report = context.report] { report("onUnlocked"); }});
//                   }});
//   }
//
// One registration a screen: its name, its samples (the first is the default) and a builder over
// the sample's models, with the window size it wants.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/geometry.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/nodes/node.h"

namespace preview {

// What a builder gets from the tool.
struct Context {
  std::string sample;  // one of the screen's samples
  // Reports a callback of the screen ("onResult(autofillPassword)", "onClose"): the tool shows it
  // in the status line and prints it on standard output at exit.
  std::function<void(std::string)> report = [](std::string) {};
  // The user defaults the screen reads (in memory unless the tool was given --defaults-domain).
  std::shared_ptr<foundation::UserDefaults> defaults{};
};

struct Screen {
  std::string name{};                  // what `kelto-preview NAME` takes
  std::string summary{};               // one line for --list
  std::vector<std::string> samples{};  // at least one; the first is the default
  appkit::NSSize size{770, 500};       // the window's content size in points
  std::function<ui::Node(const Context&)> build{};
};

class Registry {
 public:
  // Adds a screen. A name already taken, a screen without a name, samples or builder, and a
  // sample named twice are refused with std::invalid_argument.
  void add(Screen screen);
  // The screen of that name, or null.
  const Screen* find(std::string_view name) const;
  // Every screen, in the order added.
  const std::vector<Screen>& screens() const { return screens_; }
  // One line a screen: its name, its samples and its summary (what --list prints).
  std::string list() const;

 private:
  std::vector<Screen> screens_;
};

}  // namespace preview
