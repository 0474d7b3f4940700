#pragma once

// The catalogue: 60 colours and 4 images, named assets of the design system's bundle. The screens
// take their colours and images from here alone.
//
// Each member is made once, on first use, and kept for the life of the process: first its
// resource (a ui::ColorResource or ui::ImageResource of the asset name and moduleBundle(), which
// locates the bundle if nothing did before), then its value. An asset's name is the member's name
// with its first letter upper-cased (`textNorm` is "TextNorm", `keltoLogo` is "KeltoLogo"). The
// values are references into the catalogue, resolved when drawn for the appearance then in
// effect; a member whose asset is missing is made as usual and draws as an unresolved colour or
// image would.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/nodes/color.h"
#include "platform/ui/nodes/node.h"

// The colour members, by family, in declaration order.
#define DESIGN_SYSTEM_COLORS(X)                                                                               \
  /* Input and border */                                                                                    \
  X(inputBackgroundNorm) X(inputBorderNorm) X(borderWeak)                                                   \
  /* Brand interaction */                                                                                   \
  X(interactionNorm) X(interactionNormMajor1) X(interactionNormMajor2) X(interactionNormMinor1)             \
  X(interactionNormMinor2)                                                                                  \
  /* Backgrounds */                                                                                         \
  X(backdrop) X(backgroundMedium) X(backgroundNorm) X(backgroundStrong) X(backgroundWeak) X(tabBarBackground) \
  X(newBackgroundStrong)                                                                                    \
  /* Alias items */                                                                                         \
  X(aliasInteractionNorm) X(aliasInteractionNormMajor1) X(aliasInteractionNormMajor2)                       \
  X(aliasInteractionNormMinor1) X(aliasInteractionNormMinor2)                                               \
  /* Card items */                                                                                          \
  X(cardInteractionNorm) X(cardInteractionNormMajor1) X(cardInteractionNormMajor2) X(cardInteractionNormMinor1) \
  X(cardInteractionNormMinor2)                                                                              \
  /* Login items */                                                                                         \
  X(loginInteractionNorm) X(loginInteractionNormMajor1) X(loginInteractionNormMajor2)                       \
  X(loginInteractionNormMinor1) X(loginInteractionNormMinor2)                                               \
  /* Note items */                                                                                          \
  X(noteInteractionNorm) X(noteInteractionNormMajor1) X(noteInteractionNormMajor2) X(noteInteractionNormMinor1) \
  X(noteInteractionNormMinor2)                                                                              \
  /* Password items */                                                                                      \
  X(passwordInteractionNorm) X(passwordInteractionNormMajor1) X(passwordInteractionNormMajor2)              \
  X(passwordInteractionNormMinor1) X(passwordInteractionNormMinor2)                                         \
  /* Custom items */                                                                                        \
  X(customItemBackground)                                                                                   \
  /* Signals */                                                                                             \
  X(signalDanger) X(signalInfo) X(signalSuccess) X(signalWarning)                                           \
  /* Text */                                                                                                \
  X(textDisabled) X(textHint) X(textInvert) X(textNorm) X(textWeak)                                         \
  /* Vault colours */                                                                                       \
  X(vaultChestnutRose) X(vaultDeYork) X(vaultHeliotrope) X(vaultJordyBlue) X(vaultLavenderMagenta)          \
  X(vaultMarigoldYellow) X(vaultMauvelous) X(vaultMercury) X(vaultPorsche) X(vaultWaterLeaf)

// The image members.
#define DESIGN_SYSTEM_IMAGES(X) X(alias) X(noVaults) X(keltoLogo) X(shieldLock)

namespace DesignSystem {

// "textNorm" -> "TextNorm".
std::string assetName(std::string_view member);

// The names of the members, in declaration order.
const std::vector<std::string_view>& colorMembers();
const std::vector<std::string_view>& imageMembers();

// The resources behind the members.
struct ColorResources {
#define DESIGN_SYSTEM_DECLARE(member) static const ui::ColorResource& member();
  DESIGN_SYSTEM_COLORS(DESIGN_SYSTEM_DECLARE)
#undef DESIGN_SYSTEM_DECLARE
};
struct ImageResources {
#define DESIGN_SYSTEM_DECLARE(member) static const ui::ImageResource& member();
  DESIGN_SYSTEM_IMAGES(DESIGN_SYSTEM_DECLARE)
#undef DESIGN_SYSTEM_DECLARE
};

// The colours: KeltoColor::textNorm().
class KeltoColor {
 public:
  KeltoColor() = delete;
#define DESIGN_SYSTEM_DECLARE(member) static const ui::Color& member();
  DESIGN_SYSTEM_COLORS(DESIGN_SYSTEM_DECLARE)
#undef DESIGN_SYSTEM_DECLARE
};

// The images: KeltoIcon::keltoLogo() gives a copy of the one image node made for the member, so
// modifiers can be chained on it (`KeltoIcon::noVaults().resizable()`).
class KeltoIcon {
 public:
  KeltoIcon() = delete;
#define DESIGN_SYSTEM_DECLARE(member) static ui::Node member();
  DESIGN_SYSTEM_IMAGES(DESIGN_SYSTEM_DECLARE)
#undef DESIGN_SYSTEM_DECLARE
};

// The asset names of the resources and of the values made so far, in the order they were made
// (tests).
struct MadeAssets {
  std::vector<std::string> resources;
  std::vector<std::string> values;
};
MadeAssets madeAssets();

}  // namespace DesignSystem
