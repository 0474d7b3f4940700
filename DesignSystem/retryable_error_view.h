#pragma once

// RetryableErrorView: an error message with a "Retry" button under it (the label looked up in the
// design system's bundle).

#include <exception>
#include <functional>
#include <string>

#include "platform/ui/nodes/node.h"

namespace DesignSystem {

struct RetryableErrorView {
  // The message as given, never looked up for localisation.
  RetryableErrorView(std::string error, std::function<void()> onRetry)
      : error(std::move(error)), onRetry(std::move(onRetry)) {}
  // The error's localised description (foundation::localizedDescription).
  RetryableErrorView(const std::exception& error, std::function<void()> onRetry);
  RetryableErrorView(const std::exception_ptr& error, std::function<void()> onRetry);

  std::string error;
  std::function<void()> onRetry;  // run once per press

  ui::Node body() const;
};

}  // namespace DesignSystem
