#pragma once

// The gallery: every component of the design system with sample values, each colour family as
// swatches and the four images, for looking at them in the preview tool and for the golden dump.

#include <optional>
#include <string>
#include <tuple>

#include "platform/ui/state.h"

namespace DesignSystem {

enum class GalleryField { username, password };

struct Gallery {
  ui::State<std::string> query{"wor"};
  ui::State<std::string> note{""};
  ui::State<double> noteHeight{0};
  ui::State<std::string> username{"ada"};
  ui::State<std::string> password{"añb👨‍👩‍👧"};
  ui::FocusState<std::optional<GalleryField>> focus{};
  ui::State<bool> loading{true};
  ui::State<std::optional<std::string>> chosen{std::optional<std::string>("a vault")};
  ui::State<int> retries{0};
  ui::State<int> presses{0};
  auto properties() { return std::tie(query, note, noteHeight, username, password, focus, loading, chosen, retries, presses); }

  ui::Node body() const;
};

}  // namespace DesignSystem
