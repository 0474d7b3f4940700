/*
 * Draws the host status screen and runs the query loop behind it. body() turns the current status
 * into a row above the two buttons and attaches checkHostState() as the screen's task. The loop
 * asks the bridge, stores the outcome in the status, pauses and asks again, and the new status is
 * what the next drawing shows. It ends when an answer says running and unlocked, or when the task
 * is cancelled.
 */
#include "AutoFillEngine/Screens/host_status_view.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <system_error>

#include "DesignSystem/design_system.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/localized_error.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoIcon;

ui::TextValue mainText(std::string_view key) { return ui::localized(key, foundation::Bundle::main()); }

// The product logo in a 32-point square with continuous rounded corners; locked, with a black
// lock outlined in white over its bottom-trailing corner.
ui::Node logo(bool locked) {
  auto image = KeltoIcon::keltoLogo();
  image.resizable().scaledToFit().frame(ui::FrameOptions{.width = 32, .height = 32}).clipShape(ui::ClipShape::rounded(8, true));
  if (!locked) return image;
  auto lock = [](const ui::Color& color) {
    auto symbol = ui::Image("lock.fill");
    symbol.resizable().scaledToFit().frame(ui::FrameOptions{.width = 12}).foregroundStyle(color);
    return symbol;
  };
  // The white copy lies behind the black one and is 1.2 times its size: 12 points become 14.4,
  // which leaves a rim of about 1.2 points on each side.
  auto outline = lock(ui::Color::white());
  outline.scaleEffect(1.2);
  auto badge = ui::ZStack(std::move(outline), lock(ui::Color::black()));
  badge.offset(2, 2);
  // The overlay comes after the clip shape, so the rounded corners do not cut the badge, which
  // reaches 2 points past them.
  image.overlay(std::move(badge), ui::Alignment::bottomTrailing());
  return image;
}

ui::Node message(bool locked) {
  auto text = ui::Text(mainText(locked ? "Please unlock Murvane Kelto to use Murvane Kelto AutoFill extension."
                                       : "Please open Murvane Kelto to use Murvane Kelto AutoFill extension."));
  text.font(ui::Font::caption())
      .foregroundStyle(ui::HierarchicalStyle::secondary)
      .frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()});
  auto row = ui::HStack(logo(locked), ui::VStack({.alignment = ui::HorizontalAlignment::leading},
                                                 ui::Text("Murvane Kelto"), std::move(text)));
  row.padding();
  return row;
}

// This alone does not prove that the screen has gone: checkHostState() also looks at its own
// cancellation state.
bool cancelledBy(const std::system_error& e) { return e.code() == asio::error::operation_aborted; }

}  // namespace

HostStatusView::Status HostStatusView::Status::error(std::exception_ptr error) {
  // The text is taken before `error` is moved from, and kept, so drawing and comparing use the
  // same description.
  std::string description = foundation::localizedDescription(error);
  return {Error{std::move(error), std::move(description)}};
}

bool operator==(const HostStatusView::Status& a, const HostStatusView::Status& b) {
  if (a.value.index() != b.value.index()) return false;
  const auto* x = std::get_if<HostStatusView::Status::Error>(&a.value);
  const auto* y = std::get_if<HostStatusView::Status::Error>(&b.value);
  // The indexes are equal here, so a null x means that neither side is an error and the case alone
  // decides; otherwise y is not null either.
  return x == nullptr || x->description == y->description;
}

ui::Node HostStatusView::body() const {
  const Status& current = status.get();
  ui::Node row;
  if (std::holds_alternative<Status::Checking>(current.value)) {
    row = ui::ProgressView();
    row.controlSize(ui::ControlSize::large).padding(ui::Edges::bottom, 4);
  } else if (const auto* e = std::get_if<Status::Error>(&current.value)) {
    row = ui::Text(e->description);
  } else {
    row = message(std::holds_alternative<Status::Locked>(current.value));
  }
  auto open = ui::Button(mainText("Open Murvane Kelto"), [useCase = openHostApp] {
    if (useCase) useCase->execute();
  });
  open.buttonStyle(ui::ButtonStyle::borderedProminent);
  auto buttons = ui::HStack(ui::Button(mainText("Close"), onClose), ui::Spacer(), std::move(open));
  buttons.padding();

  auto screen = ui::VStack({.spacing = 0}, std::move(row), ui::Divider(), std::move(buttons));
  // Animation follows the status value, so a query that fails again with the same description
  // counts as no change.
  screen.frame(ui::FrameOptions{.width = 450}).animation(current);
  // The task works on its own copy of the view, so the loop does not need this object to stay
  // alive.
  screen.task([self = *this]() -> asio::awaitable<void> { co_await self.checkHostState(); });
  return screen;
}

asio::awaitable<void> HostStatusView::checkHostState() const {
  auto bridge = hostAppBridge;
  for (;;) {
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) co_return;
    // The handlers below only note what happened, because co_await is not allowed inside a catch
    // block and the cancellation state still has to be read.
    std::exception_ptr failure;
    bool aborted = false;
    try {
      auto query = bridge->getHostState();
      const HostAppState host = co_await std::move(query);
      if (!host.isRunning) {
        status.set(Status::notRunning());
      } else if (!host.isUnlocked) {
        status.set(Status::locked());
      } else {
        // The status is left as it was, so the screen keeps its last row until the creator acts.
        // The call is inside the try: an exception from it is shown like a failed query's.
        if (onUnlocked) onUnlocked(host);
        co_return;
      }
    } catch (const std::system_error& e) {
      aborted = cancelledBy(e);
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A query ended by the screen going away is no answer of the host's.
      const auto state = co_await asio::this_coro::cancellation_state;
      // Both conditions are needed: an aborted query while this task is not cancelled is shown as
      // an error, and the loop goes on.
      if (aborted && state.cancelled() != asio::cancellation_type::none) co_return;
      status.set(Status::error(failure));
    }
    try {
      // The pause starts when the answer is in, so a query that takes 1 second is followed by the
      // next one 3 seconds after it began.
      co_await dispatch::async_sleep(environment.clock(), kPause, asio::use_awaitable);
    } catch (const std::system_error&) {
      // Cancelled in the pause: the test above ends the loop.
    }
  }
}

}  // namespace AutoFillEngine
