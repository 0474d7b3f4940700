/*
 * Registers one preview screen whose build callback ignores its context and makes a new Gallery,
 * so each build starts from the initial sample values.
 */
#include "DesignSystem/previews.h"

#include "DesignSystem/gallery.h"

namespace DesignSystem {

void registerPreviews(preview::Registry& registry) {
  registry.add({.name = "gallery",
                .summary = "the design system: its components with sample values, colour swatches, the images",
                .samples = {"default"},
                .size = kGallerySize,
                .build = [](const preview::Context&) { return ui::Node(Gallery{}); }});
}

}  // namespace DesignSystem
