#include "platform/appkit/view.h"

namespace appkit {

NSView::~NSView() = default;

}  // namespace appkit
