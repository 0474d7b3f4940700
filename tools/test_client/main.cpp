// kelto-test-client: asks the relay service what the AutoFill extension asks, one new
// connection per request as the extension does, and prints one line per answer. It never
// prints a password, a one-time-code URI or passkey content.
//
//   kelto-test-client state | items | credentials <shareId::itemId> | icon <shareId> <itemId>
//                     | autofill <shareId> <itemId> [url] | passkey <shareId> <itemId>
//                     | register | deliver <requestId>          (the last two: host methods)
// Several commands may follow one another: kelto-test-client state items credentials S::I
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "Core/protocols.h"
#include "Core/records.h"
#include "Core/service_identity.h"
#include "platform/xpc/connection.h"

namespace {

std::string flag(bool b) { return b ? "true" : "false"; }

// Runs one request on a new connection; `send` gets the typed proxy and a function that
// completes the request with its output line.
void request(const std::function<void(Core::KeltoXPCServiceProtocol&, std::function<void(std::string)>)>& send) {
  auto connection = xpc::Connection::withMachServiceName(std::string(Core::kXPCServiceName));
  connection->setCodeSigningRequirement(Core::keltoCodeSigningRequirement(Core::kXPCServiceName, false));
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(Core::keltoXPCServiceProtocol()));
  auto ended = std::make_shared<std::promise<void>>();
  connection->setInvalidationHandler([ended] { ended->set_value(); });
  connection->resume();
  auto result = std::make_shared<std::promise<std::string>>();
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  auto finish = [result, claimed](std::string line) {
    if (!claimed->exchange(true)) result->set_value(std::move(line));
  };
  auto proxy = Core::asKeltoXPCServiceProtocol(connection->remoteObjectProxyWithErrorHandler(
      [finish](const xpc::Error& e) { finish("error " + std::to_string(e.code) + " " + e.localizedDescription); }));
  send(*proxy, finish);
  auto future = result->get_future();
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::cout << "no answer" << std::endl;
  } else {
    std::cout << future.get() << std::endl;
  }
  // What was sent leaves before the connection ends; wait for that before going on (or exiting).
  connection->invalidate();
  ended->get_future().wait_for(std::chrono::seconds(5));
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

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: kelto-test-client state|items|credentials ID|icon S I|autofill S I [url]|passkey S I|register|deliver ID ...\n";
    return 2;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& command = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (command == "state") {
      request([](auto& service, auto done) {
        service.getHostState([done](bool r, bool u, bool p) {
          done("state: running=" + flag(r) + " unlocked=" + flag(u) + " passkeysDisabled=" + flag(p));
        });
      });
    } else if (command == "items") {
      request([](auto& service, auto done) {
        service.requestItems([done](std::optional<std::string> t) { done(describeItems(t)); });
      });
    } else if (command == "credentials") {
      std::string combined = next();
      auto sep = combined.find("::");
      if (sep == std::string::npos || combined.find("::", sep + 2) != std::string::npos) {
        std::cout << "credentials: unknown combined id \"" << combined << "\"" << std::endl;
        continue;
      }
      request([&](auto& service, auto done) {
        service.requestCredentials(combined.substr(0, sep), combined.substr(sep + 2), [done, combined](std::optional<std::string> t) {
          if (!t) return done("credentials " + combined + ": none");
          auto c = Core::decodeBridgedCredentials(*t);
          if (!c) return done("credentials " + combined + ": undecodable (" + c.error().kind + ")");
          done("credentials " + combined + ": password of " + std::to_string(c->password.size()) +
               " characters, one-time code " + (c->totpUri.empty() ? "no" : "yes") + ", " +
               std::to_string(c->passkeys.size()) + " passkeys");
        });
      });
    } else if (command == "icon") {
      std::string s = next(), it = next();
      request([&](auto& service, auto done) {
        service.requestItemIcon(s, it, [done](std::optional<std::string> t) {
          done(t ? "icon: " + std::to_string(t->size()) + " bytes" : std::string("icon: none"));
        });
      });
    } else if (command == "autofill") {
      std::string s = next(), it = next();
      std::optional<std::string> url;
      if (i + 1 < args.size() && args[i + 1].find("://") != std::string::npos) url = next();
      request([&](auto& service, auto done) {
        service.notifyItemAutofilled(s, it, url);
        done("autofill: sent");
      });
    } else if (command == "passkey") {
      std::string s = next(), it = next();
      request([&](auto& service, auto done) {
        Core::Passkey p{"key-1", "c3RvcmVk", "example.com", "example.com", "Example", "ada", "Ada", "dXNlcg==", "Y3JlZA==", ""};
        service.notifyPasskeyCreated(s, it, p, [done](bool handled) { done("passkey: handled=" + flag(handled)); });
      });
    } else if (command == "register") {
      request([](auto& service, auto done) { service.registerHost([done] { done("register: answered"); }); });
    } else if (command == "deliver") {
      std::string id = next();
      request([&](auto& service, auto done) {
        service.deliverItems(id, "[]");
        service.getHostState([done](bool, bool, bool) { done("deliver: sent"); });
      });
    } else {
      std::cerr << "unknown command " << command << "\n";
      return 2;
    }
  }
  return 0;
}
