#pragma once

// NSTextView with its text container and layout manager: multi-line editable text. The view draws
// as the UI layer's multi-line text field, so the driver, the action scripts and the presenter's
// keys edit it; a person's edit changes the string and then posts textDidChange to the delegate,
// as AppKit does. Setting the string from the program posts nothing and puts the caret at the
// end. Subclasses draw over the text by overriding draw() (see string_drawing.h).
//
// Layout runs on the UI layer's cell grid: the text container's width, less its line fragment
// padding on both sides, gives the columns the text wraps at (platform/ui/nodes/text_metrics.h);
// a line is 16 points high. A container that has no width yet (a view not laid out) breaks lines
// only at line feeds. As in AppKit, the laid-out area includes the line a caret would take after
// a final line feed, so an empty text uses one line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/font.h"
#include "platform/appkit/notification.h"
#include "platform/appkit/view.h"

namespace appkit {

class NSLayoutManager;
class NSTextView;

class NSTextContainer {
 public:
  static constexpr double kUnboundedHeight = 1e7;
  explicit NSTextContainer(NSSize size = {0, kUnboundedHeight}) : size_(size) {}
  NSTextContainer(const NSTextContainer&) = delete;
  NSTextContainer& operator=(const NSTextContainer&) = delete;

  NSSize size() const { return size_; }
  void setSize(NSSize size);
  // Whether the width follows the text view's (its width less the inset on both sides).
  bool widthTracksTextView() const { return width_tracks_text_view_; }
  void setWidthTracksTextView(bool tracks) { width_tracks_text_view_ = tracks; }
  // Room left free at both ends of each line, in points.
  double lineFragmentPadding() const { return line_fragment_padding_; }
  void setLineFragmentPadding(double padding);

  NSLayoutManager* layoutManager() const { return layout_manager_; }
  NSTextView* textView() const { return text_view_; }

 private:
  friend class NSLayoutManager;
  friend class NSTextView;
  NSSize size_;
  bool width_tracks_text_view_ = true;
  double line_fragment_padding_ = 5;
  NSLayoutManager* layout_manager_ = nullptr;
  NSTextView* text_view_ = nullptr;
};

class NSLayoutManager {
 public:
  NSLayoutManager() = default;
  ~NSLayoutManager();
  NSLayoutManager(const NSLayoutManager&) = delete;
  NSLayoutManager& operator=(const NSLayoutManager&) = delete;

  void addTextContainer(std::shared_ptr<NSTextContainer> container);
  const std::vector<std::shared_ptr<NSTextContainer>>& textContainers() const { return containers_; }

  // Lays out the text of `container`'s text view, unless that is done since the last change.
  void ensureLayout(const NSTextContainer& container);
  // The area the text took in `container` at its last layout: as wide as the widest line with
  // the padding on both sides, 16 points a line (nothing before the first layout).
  NSRect usedRect(const NSTextContainer& container) const;
  // The text or the container's width changed.
  void invalidateLayout() { valid_ = false; }

 private:
  std::vector<std::shared_ptr<NSTextContainer>> containers_;
  bool valid_ = false;
  NSRect used_{};
};

// What a text view tells its delegate.
class NSTextViewDelegate {
 public:
  virtual ~NSTextViewDelegate() = default;
  // A person changed the text; the notification's object is the text view.
  virtual void textDidChange(const NSNotification&) {}
};

class NSTextView : public NSView {
 public:
  static constexpr NSNotification::Name kDidChangeNotification = "NSTextDidChangeNotification";

  // A text view with a text system of its own: a container as wide as the frame whose width
  // tracks the view, and a layout manager.
  NSTextView() : NSTextView(NSRect{}) {}
  explicit NSTextView(NSRect frame);
  // A text view on `container` (none: a view without a text container or layout manager); the
  // layout manager is the container's.
  NSTextView(NSRect frame, std::shared_ptr<NSTextContainer> container);
  ~NSTextView() override;

  const std::string& string() const { return string_; }
  void setString(std::string text);
  const std::optional<NSFont>& font() const { return font_; }
  void setFont(NSFont font) { font_ = font; }
  bool drawsBackground() const { return draws_background_; }
  void setDrawsBackground(bool draws) { draws_background_ = draws; }
  NSSize textContainerInset() const { return inset_; }
  void setTextContainerInset(NSSize inset);
  NSTextContainer* textContainer() const { return container_.get(); }
  NSLayoutManager* layoutManager() const { return container_ ? container_->layoutManager() : nullptr; }
  // Held weakly, as AppKit holds delegates.
  void setDelegate(std::weak_ptr<NSTextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<NSTextViewDelegate> delegate() const { return delegate_.lock(); }
  // The caret, in grapheme clusters.
  std::size_t caret() const { return caret_; }

  void setFrameSize(NSSize size) override;
  ui::Node draw() override;

 protected:
  // A person's edit: the new text, then the delegate's message.
  void editedByUser(std::string text);

 private:
  void trackWidth();
  void invalidateLayout();

  std::string string_;
  std::optional<NSFont> font_;
  bool draws_background_ = true;
  NSSize inset_{};
  std::size_t caret_ = 0;
  std::shared_ptr<NSTextContainer> container_;
  std::shared_ptr<NSLayoutManager> own_layout_manager_;  // when the view made its text system
  std::weak_ptr<NSTextViewDelegate> delegate_;
};

}  // namespace appkit
