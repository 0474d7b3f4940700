#pragma once

#include "tools/preview/registry.h"

namespace AutoFillEngine::creation_previews {

// password-generator, alias-generator (samples loaded, error) and create-login (samples
// with-website, without-website), each shown as a sheet. They report onFill, onConfirm and
// dismiss; a password is reported by its length only.
void registerPreviews(preview::Registry& registry);

}  // namespace AutoFillEngine::creation_previews
