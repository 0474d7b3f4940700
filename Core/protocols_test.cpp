/*
 * Sends the messages of both protocols through a listener and a client connection and compares
 * what arrived at the other end. The recording implementations turn each call into a line of text
 * and give fixed replies, and `Loop` connects one of them to a client of the matching protocol.
 * Before comparing, the tests wait for the expected number of lines, since messages and replies
 * are not assumed to have arrived when a call returns. The last test checks the tables and the
 * typed casts without a listener.
 */
#include "Core/protocols.h"

#include <gtest/gtest.h>

#include "platform/xpc/test_service.h"

namespace Core {
namespace {

using xpc::testing::Events;

// Quotes a present text and gives a bare nil for a missing one, so an empty text and no text
// differ in the recorded lines.
std::string show(const std::optional<std::string>& t) { return t ? "\"" + *t + "\"" : "nil"; }
std::string show(bool b) { return b ? "true" : "false"; }
// Joins all ten fields in the order in which they travel, so two swapped fields show up in the
// comparison.
std::string show(const Passkey& p) {
  return p.keyId + "," + p.content + "," + p.domain + "," + p.rpId + "," + p.rpName + "," + p.userName + "," +
         p.userDisplayName + "," + p.userId + "," + p.credentialId + "," + p.userHandle;
}

// Records every message and answers those with replies with fixed values.
class RecordingService : public KeltoXPCServiceProtocol {
 public:
  Events events;
  void registerHost(Reply reply) override { events.add("registerHost"); reply(); }
  void notifyHostState(bool u, bool p) override { events.add("notifyHostState " + show(u) + " " + show(p)); }
  // The middle flag differs from its neighbours, so swapping it with either one would change the
  // recorded reply.
  void getHostState(HostStateReply reply) override { events.add("getHostState"); reply(true, false, true); }
  void requestItems(TextReply reply) override { events.add("requestItems"); reply("[]"); }
  void deliverItems(std::string id, std::optional<std::string> json) override {
    events.add("deliverItems " + id + " " + show(json));
  }
  void requestCredentials(std::string s, std::string i, TextReply reply) override {
    events.add("requestCredentials " + s + " " + i);
    // The one text reply answered with nullopt, which covers a missing text on the way back.
    reply(std::nullopt);
  }
  void deliverCredentials(std::string id, std::optional<std::string> json) override {
    events.add("deliverCredentials " + id + " " + show(json));
  }
  void requestItemIcon(std::string s, std::string i, TextReply reply) override {
    events.add("requestItemIcon " + s + " " + i);
    reply("data:image/png;base64,AA==");
  }
  void deliverItemIcon(std::string id, std::optional<std::string> url) override {
    events.add("deliverItemIcon " + id + " " + show(url));
  }
  void notifyItemAutofilled(std::string s, std::string i, std::optional<std::string> url) override {
    events.add("notifyItemAutofilled " + s + " " + i + " " + show(url));
  }
  void notifyPasskeyCreated(std::string s, std::string i, Passkey p, FlagReply reply) override {
    events.add("notifyPasskeyCreated " + s + " " + i + " " + show(p));
    reply(false);
  }
  void deliverPasskeyCreationResult(std::string id, bool handled) override {
    events.add("deliverPasskeyCreationResult " + id + " " + show(handled));
  }
};

// The host's counterpart to `RecordingService`. Callbacks have no replies, so recording is all it
// does.
class RecordingHost : public ElectronCallbackProtocol {
 public:
  Events events;
  void onItemsRequested(std::string r) override { events.add("onItemsRequested " + r); }
  void onCredentialsRequested(std::string r, std::string s, std::string i) override {
    events.add("onCredentialsRequested " + r + " " + s + " " + i);
  }
  void onItemIconRequested(std::string r, std::string s, std::string i) override {
    events.add("onItemIconRequested " + r + " " + s + " " + i);
  }
  void onItemAutofilled(std::string r, std::string s, std::string i, std::optional<std::string> url) override {
    events.add("onItemAutofilled " + r + " " + s + " " + i + " " + show(url));
  }
  void onPasskeyCreated(std::string r, std::string s, std::string i, Passkey p) override {
    events.add("onPasskeyCreated " + r + " " + s + " " + i + " " + show(p));
  }
};

// Serves one exported object under `name` and connects a client whose proxy speaks `remote`.
template <class Impl>
class Loop : public xpc::ListenerDelegate {
 public:
  // Only creates the listener. Starting it is left to `start`, because the delegate is a
  // shared_ptr to this object, and none exists yet while the constructor runs.
  Loop(const std::string& name, std::shared_ptr<Impl> impl, const xpc::ProtocolDescriptor& protocol)
      : impl_(std::move(impl)), protocol_(protocol) {
    listener_ = *xpc::Listener::serviceListener(name);
  }
  // `self` must be the shared_ptr that owns this object. The listener has its delegate and is
  // resumed before the client is made, and the client gets its remote interface before its proxy
  // is requested; without that interface the typed cast would give null.
  std::shared_ptr<xpc::Connection> start(const std::string& name, std::shared_ptr<Loop> self) {
    listener_->setDelegate(self);
    listener_->resume();
    client_ = xpc::Connection::withMachServiceName(name);
    client_->setRemoteObjectInterface(xpc::Interface::withProtocol(protocol_));
    client_->resume();
    return client_;
  }
  // Interface and object are set before `resume`, so the first message finds both in place. The
  // connection is kept so that the destructor can invalidate it.
  bool listenerShouldAcceptNewConnection(xpc::Listener&, const std::shared_ptr<xpc::Connection>& c) override {
    c->setExportedInterface(xpc::Interface::withProtocol(protocol_));
    c->setExportedObject(exportedObject(impl_));
    c->resume();
    accepted_ = c;
    return true;
  }
  // Either connection may be null: `client_` until `start` has run, `accepted_` until the listener
  // has accepted one. The listener exists from the constructor on and needs no check.
  ~Loop() override {
    if (client_) client_->invalidate();
    if (accepted_) accepted_->invalidate();
    listener_->invalidate();
  }

 private:
  std::shared_ptr<Impl> impl_;
  // Held by reference, so the descriptor must outlive the loop; those of the two protocol
  // functions last until the process ends.
  const xpc::ProtocolDescriptor& protocol_;
  std::shared_ptr<xpc::Listener> listener_;
  std::shared_ptr<xpc::Connection> client_, accepted_;
};

// Ten different values, each numbered by its position, so a misplaced field can be recognised in
// the recorded line.
Passkey sample_passkey() { return {"k1", "c2", "d3", "r4", "n5", "u6", "D7", "i8", "C9", "h10"}; }

TEST(Protocols, AllServiceMessagesCrossWithTheirArgumentsAndReplies) {
  xpc::testing::usePrivateRuntimeDirectory();
  auto impl = std::make_shared<RecordingService>();
  auto loop = std::make_shared<Loop<RecordingService>>("com.example.core-service", impl, keltoXPCServiceProtocol());
  auto client = loop->start("com.example.core-service", loop);
  auto proxy = asKeltoXPCServiceProtocol(client->remoteObjectProxy());
  ASSERT_TRUE(proxy);
  Events replies;
  proxy->registerHost([&] { replies.add("registered"); });
  proxy->notifyHostState(true, false);
  proxy->getHostState([&](bool r, bool u, bool p) { replies.add("state " + show(r) + show(u) + show(p)); });
  proxy->requestItems([&](std::optional<std::string> t) { replies.add("items " + show(t)); });
  proxy->deliverItems("R1", std::nullopt);
  proxy->requestCredentials("S", "I", [&](std::optional<std::string> t) { replies.add("credentials " + show(t)); });
  proxy->deliverCredentials("R2", "{}");
  proxy->requestItemIcon("S", "I", [&](std::optional<std::string> t) { replies.add("icon " + show(t)); });
  proxy->deliverItemIcon("R3", "data:,");
  proxy->notifyItemAutofilled("S", "I", std::nullopt);
  proxy->notifyItemAutofilled("S", "I", "https://example.com");
  proxy->notifyPasskeyCreated("S", "I", sample_passkey(), [&](bool h) { replies.add("handled " + show(h)); });
  proxy->deliverPasskeyCreationResult("R4", true);
  // Thirteen calls for twelve messages, since `notifyItemAutofilled` is sent once without a URL
  // and once with one.
  ASSERT_TRUE(impl->events.waitForCount(13));
  EXPECT_EQ(impl->events.all(), (std::vector<std::string>{
                                    "registerHost", "notifyHostState true false", "getHostState", "requestItems",
                                    "deliverItems R1 nil", "requestCredentials S I", "deliverCredentials R2 \"{}\"",
                                    "requestItemIcon S I", "deliverItemIcon R3 \"data:,\"",
                                    "notifyItemAutofilled S I nil", "notifyItemAutofilled S I \"https://example.com\"",
                                    "notifyPasskeyCreated S I k1,c2,d3,r4,n5,u6,D7,i8,C9,h10",
                                    "deliverPasskeyCreationResult R4 true"}));
  // Six of the messages have a reply. The service answers inside each call, and the replies are
  // expected in the order of the calls.
  ASSERT_TRUE(replies.waitForCount(6));
  EXPECT_EQ(replies.all(), (std::vector<std::string>{"registered", "state truefalsetrue", "items \"[]\"",
                                                      "credentials nil", "icon \"data:image/png;base64,AA==\"",
                                                      "handled false"}));
}

TEST(Protocols, AllCallbackMessagesCrossWithTheirArguments) {
  xpc::testing::usePrivateRuntimeDirectory();
  auto impl = std::make_shared<RecordingHost>();
  // Here the listening side exports the host implementation and the client sends the callbacks.
  // `Loop` is the same for both protocols; only the implementation and the descriptor change.
  auto loop = std::make_shared<Loop<RecordingHost>>("com.example.core-host", impl, electronCallbackProtocol());
  auto client = loop->start("com.example.core-host", loop);
  auto proxy = asElectronCallbackProtocol(client->remoteObjectProxy());
  ASSERT_TRUE(proxy);
  proxy->onItemsRequested("R");
  proxy->onCredentialsRequested("R", "S", "I");
  proxy->onItemIconRequested("R", "S", "I");
  proxy->onItemAutofilled("R", "S", "I", std::nullopt);
  proxy->onPasskeyCreated("R", "S", "I", sample_passkey());
  // None of the five messages has a reply, so the recorded calls are all there is to wait for.
  ASSERT_TRUE(impl->events.waitForCount(5));
  EXPECT_EQ(impl->events.all(), (std::vector<std::string>{
                                    "onItemsRequested R", "onCredentialsRequested R S I", "onItemIconRequested R S I",
                                    "onItemAutofilled R S I nil", "onPasskeyCreated R S I k1,c2,d3,r4,n5,u6,D7,i8,C9,h10"}));
}

TEST(Protocols, TablesAndTheFailedCast) {
  const auto& service = keltoXPCServiceProtocol();
  ASSERT_EQ(service.methods.size(), 12u);
  // `deliverCredentials` has the enum value 6, so this ties the order of the descriptor's methods
  // to the enum.
  EXPECT_EQ(service.methods[6].selector, "deliverCredentials:credentialsJson:");
  EXPECT_EQ(labelOf(ServiceMessage::getHostState), "getHostState(withReply:)");
  EXPECT_EQ(callerOf(ServiceMessage::registerHost), MessageCaller::host);
  EXPECT_EQ(callerOf(ServiceMessage::notifyPasskeyCreated), MessageCaller::extension);
  // Counts the rows reserved for the host: `registerHost`, `notifyHostState` and the four deliver
  // messages. The other six belong to the extension.
  int host = 0;
  for (std::size_t i = 0; i < 12; ++i) host += callerOf(static_cast<ServiceMessage>(i)) == MessageCaller::host;
  EXPECT_EQ(host, 6);
  // Method 10 is `notifyPasskeyCreated`, with two ids and ten passkey texts. Its callback form,
  // method 4 of the other protocol, adds a request id and so has 13.
  EXPECT_EQ(service.methods[10].arguments.size(), 12u);
  EXPECT_EQ(electronCallbackProtocol().methods.size(), 5u);
  EXPECT_EQ(electronCallbackProtocol().methods[4].arguments.size(), 13u);

  // This connection is never resumed, as the casts look only at the protocol of its proxy.
  auto connection = xpc::Connection::withMachServiceName("com.example.unused");
  EXPECT_FALSE(asKeltoXPCServiceProtocol(connection->remoteObjectProxy()));  // no remote interface set
  connection->setRemoteObjectInterface(xpc::Interface::withProtocol(electronCallbackProtocol()));
  // An interface of the other protocol fails the cast just as an unset one does, while the cast to
  // its own protocol succeeds.
  EXPECT_FALSE(asKeltoXPCServiceProtocol(connection->remoteObjectProxy()));
  EXPECT_TRUE(asElectronCallbackProtocol(connection->remoteObjectProxy()));
}

}  // namespace
}  // namespace Core
