// The gallery as the preview tool shows it: one golden full dump (testdata/gallery.dump; run with
// KELTO_UPDATE_GOLDEN=1 to write it again after a deliberate change).
#include "DesignSystem/gallery.h"
#include "DesignSystem/previews.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/testing/screen_driver.h"

namespace DesignSystem {
namespace {

TEST(Gallery, FullDumpMatchesTheGoldenOne) {
  preview::Registry registry;
  registerPreviews(registry);
  const preview::Screen* gallery = registry.find("gallery");
  ASSERT_NE(gallery, nullptr);
  ui::testing::ScreenDriver screen(gallery->build(preview::Context{.sample = gallery->samples.front()}),
                                   {.size = gallery->size});
  const std::string dump = screen.dump(true);
  const std::string path = std::string(KELTO_DESIGN_SYSTEM_TESTDATA) + "/gallery.dump";
  if (std::getenv("KELTO_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << dump;
  std::ifstream in(path, std::ios::binary);
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(dump, golden);
}

}  // namespace
}  // namespace DesignSystem
