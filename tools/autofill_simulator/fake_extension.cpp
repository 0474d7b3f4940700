// A tiny stand-in extension for the simulator's own tests: it reads the request from the system
// channel (descriptor 3) and then misbehaves, or not, as KELTO_FAKE_EXTENSION says:
//   password  completes once with a password, then leaves at the channel's end
//   code      completes once with a one-time code and says what its handler heard
//   twice     completes, then cancels: the request ends twice
//   never     never ends the request
//   exit      exits with status 3 without an ending
//   close     closes the channel without an ending and stays
//   garbage   sends a line that is no message
//   fail      completes, then exits with status 2 at the channel's end
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/authentication_services/extension_context.h"
#include "platform/authentication_services/system_channel_codec.h"

namespace {

namespace AS = authentication_services;

void send(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(3, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The next line from the system, or none at the channel's end.
bool readLine(std::string& line) {
  line.clear();
  char c;
  while (::read(3, &c, 1) == 1) {
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

void complete(AS::CompletionMessage message) { send(AS::encodeLine(AS::MessageFromExtension(std::move(message)))); }

}  // namespace

int main() {
  const char* mode = std::getenv("KELTO_FAKE_EXTENSION");
  const std::string how = mode ? mode : "password";
  std::string line;
  if (!readLine(line) || !AS::decodeMessageToExtension(line)) {
    std::cerr << "fake extension: no request\n";
    return 1;
  }
  auto password = [] {
    complete({AS::CompletionKind::password, std::make_shared<AS::ASPasswordCredential>("ada", "s3cret")});
  };
  if (how == "password" || how == "fail") {
    password();
  } else if (how == "code") {
    complete({AS::CompletionKind::oneTimeCode, std::make_shared<AS::ASOneTimeCodeCredential>("123456")});
    if (readLine(line)) std::cerr << "fake extension: handler heard " << line << "\n";
  } else if (how == "twice") {
    password();
    send(AS::encodeLine(
        AS::MessageFromExtension(AS::CancellationMessage{AS::ASExtensionError::error(AS::ASExtensionError::Code::userCanceled)})));
  } else if (how == "exit") {
    return 3;
  } else if (how == "close") {
    ::close(3);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  } else if (how == "garbage") {
    send("{\"completion\":1}\n");
  }
  while (readLine(line)) {
  }
  if (how == "never") std::this_thread::sleep_for(std::chrono::seconds(30));
  return how == "fail" ? 2 : 0;
}
