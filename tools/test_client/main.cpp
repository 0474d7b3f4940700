// kelto-test-client: asks the relay service what the AutoFill extension asks, one new
// connection per request as the extension does, and prints one line per answer. It never
// prints a password, a one-time-code URI or passkey content.
//
//   kelto-test-client state | items | credentials <shareId::itemId> | icon <shareId> <itemId>
//                     | autofill <shareId> <itemId> [url] | passkey <shareId> <itemId>
//                     | register | deliver <requestId>          (the last two: host methods)
// Several commands may follow one another: kelto-test-client state items credentials S::I
// The whole command line is checked before the first request (status 2 when it is wrong). A
// request that fails (no service, refused, cut off, no answer within 20 s) prints the error,
// then a line with the socket and a hint on stderr, and ends the program with status 1.
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "Core/protocols.h"
#include "Core/records.h"
#include "Core/service_identity.h"
#include "platform/xpc/connection.h"
#include "platform/xpc/runtime_directory.h"
#include "tools/relay_hints/relay_hints.h"

namespace {

std::string flag(bool b) { return b ? "true" : "false"; }

using Send = std::function<void(Core::KeltoXPCServiceProtocol&, std::function<void(std::string)>)>;

// Runs one request on a new connection; `send` gets the typed proxy and a function that
// completes the request with its output line. False when the connection failed first.
bool request(const Send& send) {
  const std::string name(Core::kXPCServiceName);
  auto connection = xpc::Connection::withMachServiceName(name);
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  auto ended = std::make_shared<std::promise<void>>();
  connection->setInvalidationHandler([ended] { ended->set_value(); });
  connection->resume();
  struct Outcome {
    std::string line;
    std::optional<xpc::Error> error;
  };
  auto result = std::make_shared<std::promise<Outcome>>();
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  auto finish = [result, claimed](std::string line) {
    if (!claimed->exchange(true)) result->set_value({std::move(line), std::nullopt});
  };
  auto proxy = Core::asKeltoXPCServiceProtocol(connection->remoteObjectProxyWithErrorHandler([result, claimed](const xpc::Error& e) {
    if (!claimed->exchange(true)) result->set_value({"error " + std::to_string(e.code) + " " + e.localizedDescription, e});
  }));
  send(*proxy, finish);
  auto future = result->get_future();
  bool ok = false;
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::cout << "no answer" << std::endl;
    std::cerr << "kelto-test-client: the service at " << xpc::socketPathForService(name).value_or("?").string()
              << " did not answer within 20 s: is the host registered and answering?" << std::endl;
  } else {
    auto outcome = future.get();
    std::cout << outcome.line << std::endl;
    ok = !outcome.error;
    if (outcome.error) std::cerr << "kelto-test-client: " << relay_hints::describeFailure(*outcome.error, name) << std::endl;
  }
  // What was sent leaves before the connection ends; wait for that before going on (or exiting).
  connection->invalidate();
  ended->get_future().wait_for(std::chrono::seconds(5));
  return ok;
}

std::string describeItems(const std::optional<std::string>& text) {
  if (!text) return "items: none";
  auto logins = Core::decodeBridgedLogins(*text);
  if (!logins) return "items: " + std::to_string(text->size()) + " bytes, not a login list (" + logins.error().kind + ")";
  std::string line = "items: " + std::to_string(logins->size()) + " logins";
  for (std::size_t i = 0; i < logins->size(); ++i) {
    const auto& l = (*logins)[i];
    line += (i ? ", " : ": ") + l.id() + " \"" + l.title + "\" (" + l.emailOrUsername + ")";
  }
  return line;
}

}  // namespace

int usage(const std::string& why) {
  std::cerr << "kelto-test-client: " << why << "\n"
            << "usage: kelto-test-client state|items|credentials S::I|icon S I|autofill S I [url]|passkey S I|register|deliver ID ...\n";
  return 2;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command");
  // Every command is checked before the first one runs.
  std::vector<Send> requests;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string command = args[i];
    auto operand = [&]() -> std::optional<std::string> {
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto missing = [&](const char* what) { return usage(command + ": missing " + what); };
    if (command == "state") {
      requests.push_back([](auto& service, auto done) {
        service.getHostState([done](bool r, bool u, bool p) {
          done("state: running=" + flag(r) + " unlocked=" + flag(u) + " passkeysDisabled=" + flag(p));
        });
      });
    } else if (command == "items") {
      requests.push_back([](auto& service, auto done) {
        service.requestItems([done](std::optional<std::string> t) { done(describeItems(t)); });
      });
    } else if (command == "credentials") {
      auto combined = operand();
      if (!combined) return missing("a combined id (shareId::itemId)");
      auto sep = combined->find("::");
      if (sep == std::string::npos || combined->find("::", sep + 2) != std::string::npos) {
        return usage("credentials: unknown combined id \"" + *combined + "\" (shareId::itemId)");
      }
      requests.push_back([combined = *combined, sep](auto& service, auto done) {
        service.requestCredentials(combined.substr(0, sep), combined.substr(sep + 2), [done, combined](std::optional<std::string> t) {
          if (!t) return done("credentials " + combined + ": none");
          auto c = Core::decodeBridgedCredentials(*t);
          if (!c) return done("credentials " + combined + ": undecodable (" + c.error().kind + ")");
          done("credentials " + combined + ": password of " + std::to_string(c->password.size()) +
               " characters, one-time code " + (c->totpUri.empty() ? "no" : "yes") + ", " +
               std::to_string(c->passkeys.size()) + " passkeys");
        });
      });
    } else if (command == "icon" || command == "autofill" || command == "passkey") {
      auto share = operand();
      auto item = operand();
      if (!share || !item) return missing("a share id and an item id");
      std::string s = *share, it = *item;
      if (command == "icon") {
        requests.push_back([s, it](auto& service, auto done) {
          service.requestItemIcon(s, it, [done](std::optional<std::string> t) {
            done(t ? "icon: " + std::to_string(t->size()) + " bytes" : std::string("icon: none"));
          });
        });
      } else if (command == "autofill") {
        std::optional<std::string> url;
        if (i + 1 < args.size() && args[i + 1].find("://") != std::string::npos) url = args[++i];
        requests.push_back([s, it, url](auto& service, auto done) {
          service.notifyItemAutofilled(s, it, url);
          done("autofill: sent");
        });
      } else {
        requests.push_back([s, it](auto& service, auto done) {
          Core::Passkey p{"key-1", "c3RvcmVk", "example.com", "example.com", "Example", "ada", "Ada", "dXNlcg==", "Y3JlZA==", ""};
          service.notifyPasskeyCreated(s, it, p, [done](bool handled) { done("passkey: handled=" + flag(handled)); });
        });
      }
    } else if (command == "register") {
      requests.push_back([](auto& service, auto done) { service.registerHost([done] { done("register: answered"); }); });
    } else if (command == "deliver") {
      auto id = operand();
      if (!id) return missing("a request id");
      requests.push_back([id = *id](auto& service, auto done) {
        service.deliverItems(id, "[]");
        service.getHostState([done](bool, bool, bool) { done("deliver: sent"); });
      });
    } else {
      return usage("unknown command \"" + command + "\"");
    }
  }
  for (const auto& send : requests) {
    if (!request(send)) return 1;
  }
  return 0;
}
