#pragma once

// NSTextField and NSSearchField: one-line editable text. They draw as the UI layer's text field,
// so the driver, the action scripts and the presenter's keys edit them; a person's edit changes
// the string value and then posts controlTextDidChange to the delegate, as AppKit does. Setting
// the string value from the program posts nothing: setting the text the field already holds
// leaves the caret where it is, any other text puts the caret at its end.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/appkit/notification.h"
#include "platform/appkit/view.h"

namespace appkit {

// What a text field tells its delegate.
class NSTextFieldDelegate {
 public:
  virtual ~NSTextFieldDelegate() = default;
  // A person changed the text; the notification's object is the field.
  virtual void controlTextDidChange(const NSNotification&) {}
};

class NSTextField : public NSView {
 public:
  static constexpr NSNotification::Name kTextDidChangeNotification = "NSControlTextDidChangeNotification";

  NSTextField() = default;
  explicit NSTextField(NSRect frame) : NSView(frame) {}

  const std::string& stringValue() const { return string_; }
  void setStringValue(std::string value);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(std::string placeholder) { placeholder_ = std::move(placeholder); }
  // Held weakly, as AppKit holds delegates.
  void setDelegate(std::weak_ptr<NSTextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<NSTextFieldDelegate> delegate() const { return delegate_.lock(); }
  // The caret, in grapheme clusters (the UI layer edits whole clusters).
  std::size_t caret() const { return caret_; }

  ui::Node draw() override;

 protected:
  // A person's edit: the new text, then the delegate's message.
  void editedByUser(std::string value);

 private:
  std::string string_;
  std::string placeholder_;
  std::size_t caret_ = 0;
  std::weak_ptr<NSTextFieldDelegate> delegate_;
};

class NSSearchFieldDelegate : public NSTextFieldDelegate {};

// A text field for a search term: a rounded field whose placeholder says what is searched.
class NSSearchField : public NSTextField {
 public:
  NSSearchField() = default;
  explicit NSSearchField(NSRect frame) : NSTextField(frame) {}
  ui::Node draw() override;
};

}  // namespace appkit
