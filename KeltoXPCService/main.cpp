// KeltoXPCService: the relay between the host application and the AutoFill extension.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Core/service_identity.h"
#include "KeltoXPCService/service_delegate.h"
#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"
#include "platform/xpc/connection.h"

namespace {
// Process-wide, for the life of the process.
std::shared_ptr<kelto_service::KeltoXPCServiceDelegate> g_delegate;
std::shared_ptr<xpc::Listener> g_listener;
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: %s\n"
                 "The relay service takes no arguments. It listens at <runtime directory>/%s, or on the socket\n"
                 "handed over by socket activation (see docs/relay-wire-format.md).\n",
                 argv[0], std::string(Core::kXPCServiceName).c_str());
    return 2;
  }
  // Stop signals go to the main thread alone (below): blocked before any thread starts.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // The executable path, taken now: later checks stat this path and so see a replaced file.
  (void)foundation::Bundle::main();
  g_delegate = kelto_service::KeltoXPCServiceDelegate::create();
  auto listener = xpc::Listener::serviceListener(std::string(Core::kXPCServiceName));
  if (!listener) {
    oslog::Logger(std::string(Core::kBaseIdentifier), "xpc-peer").error("Cannot listen: %{public}@", listener.error());
    return EXIT_FAILURE;
  }
  g_listener = *listener;
  g_listener->setDelegate(g_delegate);
  g_listener->resume();

  // Serve until stopped; a socket file this process bound goes with it (one the service
  // manager handed over is the manager's).
  int signal = 0;
  while (sigwait(&stop, &signal) != 0) {
  }
  g_listener->invalidate();
  std::fflush(nullptr);
  // No static destructors: connection work may still run on the transport thread.
  ::_exit(0);
}
