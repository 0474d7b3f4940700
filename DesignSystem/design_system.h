#pragma once

// Everything the screens use of the design system.

#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"
#include "DesignSystem/highlight_text.h"
#include "DesignSystem/module_bundle.h"
#include "DesignSystem/retryable_error_view.h"
#include "DesignSystem/search_field.h"
#include "DesignSystem/sensitive_text_field.h"
#include "DesignSystem/squircle_thumbnail.h"
#include "DesignSystem/text_editor.h"
