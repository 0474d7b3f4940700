/*
 * Defines the accessors of the catalogue by expanding its two member lists through macros, so a
 * member added to a list gets its name, resource and value here without further code. A value's
 * accessor calls its resource's accessor, and each builds its object in a function-local static.
 * The make functions also note what was built in one process-wide record under a mutex, which
 * madeAssets copies out.
 */
#include "DesignSystem/catalogue.h"

#include <mutex>

#include "DesignSystem/module_bundle.h"

namespace DesignSystem {
namespace {

// Allocated once and not deleted, so it stays usable while other statics are destroyed at exit.
std::mutex& madeMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Callers hold madeMutex() for as long as they use the reference.
MadeAssets& made() {
  static auto* assets = new MadeAssets;
  return *assets;
}

// The member pointer selects which of the two lists grows, so both share one locking path.
void record(std::vector<std::string> MadeAssets::*list, const std::string& name) {
  std::lock_guard lock(madeMutex());
  (made().*list).push_back(name);
}

// The name is recorded only after construction. If construction throws, nothing is recorded, and
// the caller's static stays uninitialised and is tried again on the next call.
ui::ColorResource makeColorResource(std::string_view member) {
  ui::ColorResource resource(assetName(member), moduleBundle());
  record(&MadeAssets::resources, resource.name());
  return resource;
}

ui::ImageResource makeImageResource(std::string_view member) {
  ui::ImageResource resource(assetName(member), moduleBundle());
  record(&MadeAssets::resources, resource.name());
  return resource;
}

// Recorded under the resource's name, so one asset appears with the same spelling in both lists.
ui::Color makeColor(const ui::ColorResource& resource) {
  ui::Color color(resource);
  record(&MadeAssets::values, resource.name());
  return color;
}

ui::Node makeImage(const ui::ImageResource& resource) {
  ui::Node image = ui::Image(resource);
  record(&MadeAssets::values, resource.name());
  return image;
}

}  // namespace

// Only ASCII a to z is changed, without regard to locale: 't' is 19 past 'a', giving 'T'. An empty
// name or another first character comes back unchanged.
std::string assetName(std::string_view member) {
  std::string name(member);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// The macro turns each member into a string literal and a comma. The views stay valid because
// literals live as long as the process.
const std::vector<std::string_view>& colorMembers() {
#define DESIGN_SYSTEM_NAME(member) #member,
  static const std::vector<std::string_view> names = {DESIGN_SYSTEM_COLORS(DESIGN_SYSTEM_NAME)};
#undef DESIGN_SYSTEM_NAME
  return names;
}

const std::vector<std::string_view>& imageMembers() {
#define DESIGN_SYSTEM_NAME(member) #member,
  static const std::vector<std::string_view> names = {DESIGN_SYSTEM_IMAGES(DESIGN_SYSTEM_NAME)};
#undef DESIGN_SYSTEM_NAME
  return names;
}

// Function-local statics: made once on first use, concurrent first uses waiting for that one.
#define DESIGN_SYSTEM_DEFINE_COLOR(member)                                 \
  const ui::ColorResource& ColorResources::member() {                      \
    static const ui::ColorResource resource = makeColorResource(#member);  \
    return resource;                                                       \
  }                                                                        \
  const ui::Color& KeltoColor::member() {                                  \
    static const ui::Color value = makeColor(ColorResources::member());    \
    return value;                                                          \
  }
// For textNorm this gives ColorResources::textNorm() and KeltoColor::textNorm(). The first call of
// the latter runs the former inside its own initialiser, so "TextNorm" enters resources before
// values.
DESIGN_SYSTEM_COLORS(DESIGN_SYSTEM_DEFINE_COLOR)
#undef DESIGN_SYSTEM_DEFINE_COLOR

#define DESIGN_SYSTEM_DEFINE_IMAGE(member)                                 \
  const ui::ImageResource& ImageResources::member() {                      \
    static const ui::ImageResource resource = makeImageResource(#member);  \
    return resource;                                                       \
  }                                                                        \
  ui::Node KeltoIcon::member() {                                           \
    static const ui::Node value = makeImage(ImageResources::member());     \
    return value;                                                          \
  }
DESIGN_SYSTEM_IMAGES(DESIGN_SYSTEM_DEFINE_IMAGE)
#undef DESIGN_SYSTEM_DEFINE_IMAGE

MadeAssets madeAssets() {
  // Held until the returned copy is complete, so a concurrent record cannot change the vectors
  // during the copy.
  std::lock_guard lock(madeMutex());
  return made();
}

}  // namespace DesignSystem
