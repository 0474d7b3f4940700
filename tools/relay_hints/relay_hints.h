#pragma once

// One line for a failed connection to a service, for the relay's command-line tools: what
// happened, where (the socket path) and what to look at, e.g.
//   "no service listens at /run/user/1000/com.murvanekelto.desktop.xpcservice: is KeltoXPCService running?"

#include <string>

#include "platform/xpc/connection.h"

namespace relay_hints {

std::string describeFailure(const xpc::Error& error, const std::string& serviceName);

}  // namespace relay_hints
