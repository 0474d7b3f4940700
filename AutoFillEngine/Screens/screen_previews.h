#pragma once

// The credential selection screens in kelto-preview, over the screens' doubles and sample
// logins: login-list, host-status, passkey-selection, configuration and item-row.

#include "tools/preview/registry.h"

namespace AutoFillEngine {

void registerPreviews(preview::Registry& registry);

}  // namespace AutoFillEngine
