#pragma once

// The design system's resource bundle, "DesignSystem_DesignSystem.bundle": its asset catalogue
// (Assets.json: the colours in both appearances, the images with their SVG files) and its
// localisation tables. The build puts it into Resources/ beside every executable that links the
// design system.

#include <cstddef>
#include <string_view>

#include "platform/foundation/bundle.h"

namespace DesignSystem {

inline constexpr std::string_view kBundleName = "DesignSystem_DesignSystem";

// The bundle, located by locateModuleBundle on first use, once per process (whichever colour,
// image or text asks first), from the main bundle and the bundle that holds this library's code.
// Every later call returns the same bundle.
const foundation::Bundle& moduleBundle();

// The search: the first of the main bundle's resources, the code bundle's resources and the main
// bundle's own folder that holds the bundle (foundation::findResourceBundle). When none does, it
// writes "unable to find bundle named DesignSystem_DesignSystem" to standard error and aborts:
// nothing of the design system works without its catalogue.
foundation::Bundle locateModuleBundle(const foundation::Bundle& main, const foundation::Bundle& code);

// How many searches this process has run (tests).
std::size_t moduleBundleSearches();

}  // namespace DesignSystem
