#pragma once

// NSObject, the root of the objects that post and receive notifications, and NSNotification: a
// name and the object that posted it. The text views deliver theirs straight to their delegates,
// as AppKit does for a delegate's own messages (no notification centre is involved).

#include <memory>
#include <string_view>

namespace appkit {

class NSObject {
 public:
  virtual ~NSObject() = default;
};

struct NSNotification {
  using Name = std::string_view;
  Name name;
  std::shared_ptr<NSObject> object;  // who posted it (may be null)
};

}  // namespace appkit
