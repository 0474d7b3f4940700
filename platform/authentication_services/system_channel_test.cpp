/*
 * Tests the system channel layer by layer: the codec alone on plain text lines, then SystemChannel
 * over a connected socket pair, then ChannelExtensionContext writing to such a channel. The codec
 * tests need no event loop. The channel tests adopt the two ends of a Pair, register callbacks
 * through listen where they read, and let the io_context deliver lines and the end of the stream
 * into a Received. The loop runs on the test's own thread, so a Received needs no lock. Its run
 * returns once no reading is left, which is why a test closes the writing end.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <string>
#include <vector>

#include "platform/authentication_services/channel_extension_context.h"
#include "platform/authentication_services/system_channel.h"
#include "platform/authentication_services/system_channel_codec.h"
#include "platform/log/logger.h"

namespace authentication_services {
namespace {

// The two overloads follow the two directions: the variant a decoder returned picks the encoder of
// the same direction, so the round-trip loops below can share one form of check.
std::string lineOf(const MessageToExtension& m) { return encodeLine(m); }
std::string lineOf(const MessageFromExtension& m) { return encodeLine(m); }

// Every message form, decoded and written again, gives the same line.
TEST(SystemChannelCodec, EveryMessageRoundTrips) {
  // The comparison is on text, so each sample has to be exactly what the encoder writes: no
  // spaces, and the members in the encoder's order. Empty values that are given, such as
  // "serviceIdentifiers":[] or "credentialID":"", have to survive, while a left-out
  // "recordIdentifier" must not come back as an empty one.
  const std::vector<std::string> toExtension = {
      R"({"entry":"prepareCredentialListForServiceIdentifiers:","serviceIdentifiers":[{"identifier":"https://mail.example.com","type":"URL"},{"identifier":"example.com","type":"domain"}]})",
      R"({"entry":"prepareCredentialListForServiceIdentifiers:requestParameters:","serviceIdentifiers":[],"parameters":{"relyingPartyIdentifier":"shop.example.org","clientDataHash":"AAEC","userVerificationPreference":"required","allowedCredentials":["AQ","Ag"],"extensionInput":{"prf":{"inputValues":{"saltInput1":"AQID","saltInput2":"BAU"},"perCredentialInputValues":{"AQ":{"saltInput1":"Bw"}}}}}})",
      R"({"entry":"prepareOneTimeCodeCredentialListForServiceIdentifiers:","serviceIdentifiers":[{"identifier":"example.com","type":"domain"}]})",
      R"({"entry":"prepareInterfaceForExtensionConfiguration"})",
      R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{"serviceIdentifier":{"identifier":"https://mail.example.com","type":"URL"},"user":"ada@example.com","recordIdentifier":"share-personal::item-mail"}}})",
      R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"oneTimeCode":{"serviceIdentifier":{"identifier":"example.com","type":"domain"},"label":"Mail"}}})",
      R"({"entry":"prepareInterfaceToProvideCredentialForRequest:","request":{"passkeyAssertion":{"relyingPartyIdentifier":"shop.example.org","userName":"ada","credentialID":"AQID","userHandle":"BA","recordIdentifier":"s::i","clientDataHash":"AAEC","userVerificationPreference":"preferred","supportedAlgorithms":[],"extensionInput":{"prf":{"inputValues":{"saltInput1":"AQ"}}}}}})",
      R"({"entry":"prepareInterfaceForPasskeyRegistration:","request":{"passkeyRegistration":{"relyingPartyIdentifier":"shop.example.org","userName":"ada","credentialID":"","userHandle":"BA","clientDataHash":"AAEC","userVerificationPreference":"discouraged","supportedAlgorithms":[-7,-8],"extensionInput":{"prf":{"inputValues":{"saltInput1":"AQ","saltInput2":"Ag"}}}}}})",
      R"({"handler":false})",
  };
  // A decoding failure stops the test here, because reading the value of a failed std::expected
  // would be undefined; the error text is only built in that case.
  for (const auto& text : toExtension) {
    auto decoded = decodeMessageToExtension(text);
    ASSERT_TRUE(decoded) << text << "\n" << decoded.error().message();
    // The samples carry no line feed, which decoding accepts; encoding adds one, hence the
    // appended "\n".
    EXPECT_EQ(lineOf(*decoded), text + "\n");
  }
  // The prf output of a registration appears both empty and with "first" alone, and that of an
  // assertion with both values, so that an absent output is not confused with an empty one. An
  // empty "userInfo" is likewise written out as {}.
  const std::vector<std::string> fromExtension = {
      R"({"completion":{"kind":"password","credential":{"user":"ada@example.com","password":"correct horse"}}})",
      R"({"completion":{"kind":"oneTimeCode","credential":{"code":"123456"}}})",
      R"({"completion":{"kind":"passkeyAssertion","credential":{"userHandle":"AQ","relyingParty":"shop.example.org","signature":"AgM","clientDataHash":"BAU","authenticatorData":"Bgc","credentialID":"CAk","extensionOutput":{"prf":{"first":"AQID","second":"BAUG"}}}}})",
      R"({"completion":{"kind":"passkeyRegistration","credential":{"relyingParty":"shop.example.org","clientDataHash":"BAU","credentialID":"CAk","attestationObject":"oWNmbXRkbm9uZQ","extensionOutput":{"prf":{}}}}})",
      R"({"completion":{"kind":"passkeyRegistration","credential":{"relyingParty":"shop.example.org","clientDataHash":"BAU","credentialID":"CAk","attestationObject":"oQ","extensionOutput":{"prf":{"first":"AQ"}}}}})",
      R"({"cancellation":{"domain":"ASExtensionErrorDomain","code":100,"userInfo":{}}})",
      R"({"cancellation":{"domain":"AutoFillEngine.AutoFillError","code":9,"userInfo":{"NSLocalizedDescription":"Delegate not set"}}})",
  };
  for (const auto& text : fromExtension) {
    auto decoded = decodeMessageFromExtension(text);
    ASSERT_TRUE(decoded) << text << "\n" << decoded.error().message();
    EXPECT_EQ(lineOf(*decoded), text + "\n");
  }
}

// Unlike the round-trip samples, this line has spaces after its colons and commas and ends in a
// line feed. Decoding has to accept both, so the check is on the decoded fields and not on text
// written again.
TEST(SystemChannelCodec, TheDocumentedRequestReadsAsThePasswordRequestItNames) {
  auto decoded = decodeMessageToExtension(
      R"({"entry": "provideCredentialWithoutUserInteractionForRequest:", "request": {"password": {"serviceIdentifier": {"identifier": "https://mail.example.com", "type": "URL"}, "user": "ada@example.com", "recordIdentifier": "share-personal::item-mail"}}})"
      "\n");
  ASSERT_TRUE(decoded) << decoded.error().message();
  const auto& r = std::get<ProviderRequestMessage>(*decoded);
  EXPECT_EQ(r.entry, ProviderEntry::provideCredentialWithoutUserInteraction);
  ASSERT_EQ(r.request->type(), ASCredentialRequestType::password);
  // The request hands out its identity through a base type, so the cast also proves that the
  // "password" member produced a password identity. The null check has to come before the fields
  // are read.
  const auto* identity = dynamic_cast<const ASPasswordCredentialIdentity*>(r.request->credentialIdentity().get());
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->serviceIdentifier(),
            (ASCredentialServiceIdentifier{"https://mail.example.com", ASCredentialServiceIdentifier::IdentifierType::URL}));
  EXPECT_EQ(identity->user(), "ada@example.com");
  EXPECT_EQ(identity->recordIdentifier(), "share-personal::item-mail");
  EXPECT_TRUE(isInteractive(ProviderEntry::prepareInterfaceToProvideCredential));
  EXPECT_FALSE(isInteractive(r.entry));
}

// Each case pairs one faulty line with the full text of its refusal, path included. A nested fault
// is named from the outermost member inward, as in "request.password.user", and an array element
// by its index, as in "serviceIdentifiers[0].type". A member given twice is reported by its bare
// name, "user", without the path to it.
TEST(SystemChannelCodec, RefusalsNameTheMember) {
  struct Case {
    std::string line;
    std::string message;
  };
  // The valid members of a password request without the enclosing braces, so that a case can
  // append one faulty member before closing the object, or close it at once.
  const std::string password = R"("serviceIdentifier":{"identifier":"a","type":"URL"},"user":"u")";
  // The cases go from the raw text to single values. "{\"entry\":" is 9 bytes long, so byte 9 is
  // where the input runs out. "AA==" fails for its padding and "A+" for a character outside the
  // base64url alphabet. The code 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit
  // number but not a signed one.
  const Case kCases[] = {
      {"", "not valid JSON at byte 0"},
      {"{\"entry\":", "not valid JSON at byte 9"},
      {"[]", "expected an object"},
      {"{}", "expected a request (\"entry\") or a completion handler's answer (\"handler\")"},
      {R"({"handler":1})", "handler: expected true or false"},
      {R"({"handler":true,"entry":"x"})", "entry: unknown member"},
      {R"({"entry":"prepareSomething"})", "entry: not an entry of a credential provider: prepareSomething"},
      {R"({"entry":"prepareInterfaceForExtensionConfiguration","request":{}})", "request: unknown member"},
      {R"({"entry":"prepareCredentialListForServiceIdentifiers:"})", "serviceIdentifiers: missing"},
      {R"({"entry":"prepareCredentialListForServiceIdentifiers:","serviceIdentifiers":[{"identifier":"a","type":"url"}]})",
       "serviceIdentifiers[0].type: expected \"URL\" or \"domain\""},
      {R"({"entry":"prepareCredentialListForServiceIdentifiers:requestParameters:","serviceIdentifiers":[]})",
       "parameters: missing"},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{)" + password +
           R"(,"recordIdentifier":7}}})",
       "request.password.recordIdentifier: expected a text"},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{"serviceIdentifier":{"identifier":"a","type":"URL"},"user":1}}})",
       "request.password.user: expected a text"},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{)" + password +
           R"(,"colour":"red"}}})",
       "request.password.colour: unknown member"},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{)" + password +
           R"(,"user":"v"}}})",
       "user: given twice"},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{}})",
       "request: expected one of \"password\", \"passkeyAssertion\", \"passkeyRegistration\", \"oneTimeCode\""},
      {R"({"entry":"provideCredentialWithoutUserInteractionForRequest:","request":{"password":{)" + password +
           R"(},"oneTimeCode":{}}})",
       "request: more than one kind of request"},
      {R"({"entry":"prepareInterfaceToProvideCredentialForRequest:","request":{"passkeyAssertion":{"relyingPartyIdentifier":"r","userName":"u","clientDataHash":"AA=="}}})",
       "request.passkeyAssertion.clientDataHash: not base64url without padding"},
      {R"({"entry":"prepareInterfaceToProvideCredentialForRequest:","request":{"passkeyAssertion":{"relyingPartyIdentifier":"r","userName":"u","clientDataHash":"A+"}}})",
       "request.passkeyAssertion.clientDataHash: not base64url without padding"},
      {R"({"entry":"prepareInterfaceToProvideCredentialForRequest:","request":{"passkeyAssertion":{"relyingPartyIdentifier":"r","userName":"u","clientDataHash":"AA","supportedAlgorithms":[1.5]}}})",
       "request.passkeyAssertion.supportedAlgorithms[0]: expected a whole number that fits 64 bits"},
      {R"({"entry":"prepareInterfaceToProvideCredentialForRequest:","request":{"passkeyRegistration":{"relyingPartyIdentifier":"r","userName":"u","clientDataHash":"AA"}}})",
       "request: a passkey registration is not a request of this entry"},
      {R"({"entry":"prepareInterfaceForPasskeyRegistration:","request":{"password":{)" + password + "}}}",
       "request: a passkey registration is expected for this entry"},
      {R"({"completion":{"kind":"password","credential":{"user":"u"}}})", "completion.credential.password: missing"},
      {R"({"completion":{"kind":"secret","credential":{}}})", "completion.kind: not a kind of completion: secret"},
      {R"({"completion":{},"cancellation":{}})", "expected one \"completion\" or one \"cancellation\""},
      {R"({"cancellation":{"domain":"d","code":18446744073709551615}})",
       "cancellation.code: a whole number that does not fit 64 bits"},
      {R"({"cancellation":{"domain":"d","code":1,"userInfo":{"k":2}}})", "cancellation.userInfo.k: expected a text"},
      {R"({"completion":{"kind":"passkeyRegistration","credential":{"relyingParty":"r","clientDataHash":"","credentialID":"","attestationObject":"","extensionOutput":{"prf":{"second":"AQ"}}}}})",
       "completion.credential.extensionOutput.prf.second: present without \"first\""},
  };
  for (const auto& c : kCases) {
    std::optional<ChannelError> error;
    // The first member decides which decoder gets the line. Lines with neither prefix, among them
    // "", "[]" and "{}", go to the decoder of messages to the extension, and their expected texts
    // are the ones of that side. A new case for the other direction therefore has to begin with
    // "completion" or "cancellation".
    if (c.line.starts_with(R"({"completion")") || c.line.starts_with(R"({"cancellation")")) {
      if (auto m = decodeMessageFromExtension(c.line); !m) error = m.error();
    } else {
      if (auto m = decodeMessageToExtension(c.line); !m) error = m.error();
    }
    // A line that was wrongly accepted leaves the optional empty; stopping here names that line
    // and keeps the next check from reading an absent error.
    ASSERT_TRUE(error) << c.line;
    EXPECT_EQ(error->message(), c.message) << c.line;
  }
}

TEST(SystemChannelCodec, LimitsOfSizeAndDepth) {
  // The outer object counts as one level, so 16 nested arrays inside it make 17 and break the
  // limit of 16.
  std::string deep = R"({"handler":true,"x":)";
  deep += std::string(16, '[') + std::string(16, ']') + "}";
  EXPECT_EQ(decodeMessageToExtension(deep).error().message(), "more than 16 levels deep");
  // With 15 arrays the depth is 1 + 15 = 16, which is still allowed. The line then fails for its
  // unknown member "x", which shows that it got past the depth check.
  std::string deepEnough = R"({"handler":true,"x":)" + std::string(15, '[') + std::string(15, ']') + "}";
  EXPECT_EQ(decodeMessageToExtension(deepEnough).error().message(), "x: unknown member");

  std::string big = R"({"completion":{"kind":"oneTimeCode","credential":{"code":")";
  // The 4 bytes kept free are the closing quote and three braces, so the whole text comes to
  // exactly the largest size.
  big += std::string(kMaxChannelLineSize - big.size() - 4, '1') + "\"}}}";
  ASSERT_EQ(big.size(), kMaxChannelLineSize);
  // The limit counts the bytes before the line feed: this line is accepted although it is one byte
  // over the limit with its line feed.
  EXPECT_TRUE(decodeMessageFromExtension(big + "\n"));
  // The text before the code's digits is 58 bytes long, so position 60 falls among the digits. The
  // insertion keeps the JSON valid and makes it one byte too long, leaving size as the only reason
  // to refuse it.
  EXPECT_EQ(decodeMessageFromExtension(big.insert(60, "1")).error().message(), "a line longer than 1 MiB");
}

// --- the channel itself --------------------------------------------------------------------------

struct Pair {
  int fds[2];
  // A constructor cannot use ASSERT_EQ, which returns from the function, so a failure here is
  // recorded without stopping the test. Pair does not close its descriptors: a test passes them to
  // adopt or closes them itself.
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
};

// What one end heard. An absent fault together with ended set means that the stream ended between
// lines.
struct Received {
  std::vector<std::string> lines;
  bool ended = false;
  std::optional<std::string> fault;
};

// The callbacks keep a reference to out, so it has to outlive every run of the loop that can still
// deliver to it.
void listen(const std::shared_ptr<SystemChannel>& channel, Received& out) {
  channel->start([&out](std::string line) { out.lines.push_back(std::move(line)); },
                 [&out](std::optional<std::string> fault) {
                   out.ended = true;
                   out.fault = std::move(fault);
                 });
}

// The peer writes raw bytes and closes, and the reader must report the complete lines and then the
// way the stream ended. An unfinished "tw" is not delivered as a line but becomes the fault. For
// the overlong line send is still expected to succeed, since the limit shows on the reading side.
TEST(SystemChannel, CarriesLinesBothWaysAndSaysHowThePeerEnded) {
  struct Case {
    const char* name;
    std::string written;  // by the peer, before it closes
    std::vector<std::string> lines;
    std::optional<std::string> fault;
  };
  const Case kCases[] = {
      {"two lines, then the end", "one\ntwo\n", {"one", "two"}, std::nullopt},
      {"the end inside a line", "one\ntw", {"one"}, "the stream ended inside a line"},
      {"a line too long", std::string(kMaxChannelLineSize + 1, 'x') + "\n", {}, "a line longer than 1 MiB"},
      {"a line of the largest size", std::string(kMaxChannelLineSize, 'x') + "\n",
       {std::string(kMaxChannelLineSize, 'x')}, std::nullopt},
  };
  for (const auto& c : kCases) {
    asio::io_context io;
    Pair pair;
    auto a = SystemChannel::adopt(io.get_executor(), pair.fds[0]);
    auto b = SystemChannel::adopt(io.get_executor(), pair.fds[1]);
    Received received;
    listen(a, received);
    // The largest cases write more than 1 MiB, which can exceed what the socket buffers hold. The
    // peer therefore writes from its own thread while this one runs the loop that drains the
    // socket.
    std::thread writer([&] {
      EXPECT_TRUE(b->send(c.written));
      // Closing ends the reader's stream, which in turn lets the run below return.
      b->close();
    });
    io.run();
    writer.join();
    EXPECT_TRUE(received.ended) << c.name;
    EXPECT_EQ(received.lines, c.lines) << c.name;
    EXPECT_EQ(received.fault, c.fault) << c.name;
  }
}

// Writing to a stream socket whose peer is gone raises SIGPIPE by default, which would end the
// whole test process. Getting as far as the checks is thus part of what is tested.
TEST(SystemChannel, SendingToAPeerThatWentAwayFailsWithoutASignal) {
  asio::io_context io;
  Pair pair;
  auto a = SystemChannel::adopt(io.get_executor(), pair.fds[0]);
  ::close(pair.fds[1]);
  EXPECT_FALSE(a->send("hello\n"));
  a->close();
  // After its own close the channel must again report failure through the result.
  EXPECT_FALSE(a->send("hello\n"));
}

TEST(SystemChannel, ShuttingDownSendingEndsThePeersStreamAndKeepsReading) {
  asio::io_context io;
  Pair pair;
  auto a = SystemChannel::adopt(io.get_executor(), pair.fds[0]);
  auto b = SystemChannel::adopt(io.get_executor(), pair.fds[1]);
  Received atA, atB;
  listen(a, atA);
  listen(b, atB);
  // Only the direction from a to b is ended; a keeps its reading side open for what b sends later.
  a->shutdownSending();
  // Nothing has been sent to a yet, so the single handler run here is expected to be the one that
  // tells b of the end. A full run would not return, because a is still waiting for input.
  io.run_one();
  EXPECT_TRUE(atB.ended);
  EXPECT_FALSE(atB.fault);
  EXPECT_TRUE(b->send("still heard\n"));
  // This ends the stream that a reads, without which the following run would wait forever.
  b->close();
  io.run();
  EXPECT_EQ(atA.lines, std::vector<std::string>{"still heard"});
}

// Three endings go through one context to show that each writes its own line, and that the answers
// are matched to completions purely by order. A completion takes up one answer even when its
// handler is empty; otherwise the first answer would reach the one-time code's handler.
TEST(ChannelExtensionContext, EachEndingIsOneMessageAndAnswersReachTheHandlersInOrder) {
  asio::io_context io;
  Pair pair;
  auto extension = SystemChannel::adopt(io.get_executor(), pair.fds[0]);
  auto system = SystemChannel::adopt(io.get_executor(), pair.fds[1]);
  Received received;
  listen(system, received);
  ChannelExtensionContext context(extension);
  std::vector<std::string> answers;
  EXPECT_FALSE(context.hasEnded());
  context.completeRequestWithSelectedCredential(std::make_shared<ASPasswordCredential>("ada", "pw"), {});
  context.completeOneTimeCodeRequestWithSelectedCredential(
      std::make_shared<ASOneTimeCodeCredential>("123456"), [&](bool b) { answers.push_back(b ? "code true" : "code false"); });
  context.cancelRequestWithError(ASExtensionError::error(ASExtensionError::Code::userCanceled));
  EXPECT_TRUE(context.hasEnded());
  // The lines already written stay readable after the close, so the system's end still receives
  // all three and then sees the stream end.
  extension->close();
  io.run();
  ASSERT_EQ(received.lines.size(), 3u);
  EXPECT_EQ(received.lines[0], R"({"completion":{"kind":"password","credential":{"user":"ada","password":"pw"}}})");
  EXPECT_EQ(received.lines[1], R"({"completion":{"kind":"oneTimeCode","credential":{"code":"123456"}}})");
  EXPECT_EQ(received.lines[2], R"({"cancellation":{"domain":"ASExtensionErrorDomain","code":1,"userInfo":{}}})");

  // The first answer belongs to the password's completion, which has no handler.
  oslog::ScopedCapture capture;
  context.answerCompletionHandler(true);
  EXPECT_TRUE(answers.empty());
  // The second answer reaches the one-time code's handler, and its value false arrives unchanged
  // as "code false".
  context.answerCompletionHandler(false);
  EXPECT_EQ(answers, std::vector<std::string>{"code false"});
  // Both completions have had their answers and the cancellation expects none, so this one is
  // logged and dropped without calling a handler a second time.
  context.answerCompletionHandler(true);
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(capture.sink().contains("A completion handler's answer without a completion: dropped"));
}

}  // namespace
}  // namespace authentication_services
