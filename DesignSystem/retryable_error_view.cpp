/*
 * Shows an error message above a Retry button. Both exception constructors turn the error into its
 * description at once and delegate, so the view keeps text and not the exception.
 */
#include "DesignSystem/retryable_error_view.h"

#include "DesignSystem/module_bundle.h"
#include "platform/foundation/localized_error.h"

namespace DesignSystem {

RetryableErrorView::RetryableErrorView(const std::exception& error, std::function<void()> onRetry)
    : RetryableErrorView(foundation::localizedDescription(error), std::move(onRetry)) {}

RetryableErrorView::RetryableErrorView(const std::exception_ptr& error, std::function<void()> onRetry)
    : RetryableErrorView(foundation::localizedDescription(error), std::move(onRetry)) {}

ui::Node RetryableErrorView::body() const {
  // `onRetry` is copied, not moved, so body() can run again.
  return ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::center},
                    ui::Text(error), ui::Button(ui::localized("Retry", moduleBundle()), onRetry));
}

}  // namespace DesignSystem
