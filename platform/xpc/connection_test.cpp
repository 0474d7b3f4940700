/*
 * Exercises xpc connections end to end: clients, services and raw Unix sockets, mostly within one
 * process, with the outcomes of each run recorded as strings in an Events list and compared. Most
 * of the work happens on other threads, so the tests wait for an entry or a count before they read
 * a list. Client tests go through the fixture's helpers, which wire a connection's handlers to
 * such a list; frame and credential tests write bytes to a socket by hand to reach states a
 * regular client does not produce. Child processes stand in where the identity of the sender
 * matters.
 */
#include "platform/xpc/connection.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/post.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "platform/log/logger.h"
#include "platform/xpc/runtime_directory.h"
#include "platform/xpc/test_service.h"

namespace xpc {
namespace {

using testing::Events;
using testing::TestService;
using testing::kEcho;
using testing::kHold;
using testing::kNotify;

// Names the exact alternative of Value, which also holds bool, so the kind of an argument does not
// hang on how a string literal converts.
std::optional<std::string> text(std::string s) { return std::optional<std::string>(std::move(s)); }

// Holds the client side shared by the tests. The handlers and reply blocks made here capture the
// caller's Events by reference, so the list must outlive the last callback: declare it before the
// connection and wait for "invalidated" before it leaves scope.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::usePrivateRuntimeDirectory(); }

  // A client connection with every handler recording into `events`.
  std::shared_ptr<Connection> client(const std::string& name, Events& events,
                                     std::optional<std::string> requirement = std::nullopt, bool resume = true) {
    // Requirement, interface and handlers are in place before resume(), so no event can arrive
    // without a handler to record it. With resume false the caller can queue messages first and
    // start the connection later.
    auto c = Connection::withMachServiceName(name);
    if (requirement) c->setCodeSigningRequirement(*requirement);
    c->setRemoteObjectInterface(Interface::withProtocol(testing::echoProtocol()));
    c->setInterruptionHandler([&events] { events.add("interrupted"); });
    c->setInvalidationHandler([&events] { events.add("invalidated"); });
    if (resume) c->resume();
    return c;
  }
  // Ends a client made by client() before its events go away.
  static void close(const std::shared_ptr<Connection>& c, Events& events) {
    c->invalidate();
    // "invalidated" is the final callback of a connection, so once it is the last entry nothing
    // will touch `events` again.
    EXPECT_TRUE(events.waitFor([](const auto& e) { return !e.empty() && e.back() == "invalidated"; }));
  }
  // Only the code goes into the list, as in "error 4099". Tests that need the reason or the
  // description install a handler of their own.
  static std::shared_ptr<RemoteProxy> proxy(const std::shared_ptr<Connection>& c, Events& events) {
    return c->remoteObjectProxyWithErrorHandler([&events](const Error& e) {
      events.add("error " + std::to_string(e.code));
    });
  }
  static void echo(const RemoteProxy& p, Events& events, const std::string& what) {
    p.send(kEcho, {text(what)}, [&events](std::vector<Value> v) {
      // The reply's text is optional: an absent one is recorded as "<nil>", which keeps it apart
      // from an empty string, recorded as "reply " with nothing after it.
      const auto& t = std::get<std::optional<std::string>>(v[0]);
      events.add("reply " + (t ? *t : std::string("<nil>")));
    });
  }
  // Unlike echo(), this gets no answer by itself: the service keeps the reply block until the test
  // calls it through held(), so the message stays outstanding for as long as a test needs.
  static void hold(const RemoteProxy& p, Events& events, const std::string& what) {
    p.send(kHold, {text(what)}, [&events](std::vector<Value> v) {
      events.add(std::string("reply ") + (std::get<bool>(v[0]) ? "true" : "false"));
    });
  }
};

TEST_F(ConnectionTest, CallsWithAndWithoutReplyCarryTypedArguments) {
  auto service = TestService::start("com.example.echo", true, testing::testRequirement());
  Events events;
  auto c = client("com.example.echo", events, testing::testRequirement());
  auto p = proxy(c, events);
  echo(*p, events, "hi");
  echo(*p, events, "nil");
  // Absent and empty text must stay distinct on the wire. The service records them as "notify
  // <nil> true" and "notify  false", the latter with two spaces around the empty text.
  p->send(kNotify, {std::optional<std::string>(), true});
  p->send(kNotify, {text(""), false});
  ASSERT_TRUE(events.waitForCount(2));
  EXPECT_EQ(events.all(), (std::vector<std::string>{"reply hi", "reply <nil>"}));
  // The one-way messages leave no trace on the client, so the two replies do not prove that they
  // arrived; the service's own list has to be waited for separately.
  ASSERT_TRUE(service->service(0)->events.waitForCount(4));
  EXPECT_EQ(service->service(0)->events.all(),
            (std::vector<std::string>{"echo hi", "echo nil", "notify <nil> true", "notify  false"}));
  // Client and service run in the same process, so each end must report this process as its peer.
  EXPECT_EQ(c->processIdentifier(), ::getpid());
  EXPECT_EQ(service->connection(0)->processIdentifier(), ::getpid());

  // A held reply block answers once; a second call sends nothing (a stray reply would make
  // the client drop the connection, which the next echo would show).
  hold(*p, events, "x");
  // Four earlier messages plus this one make five. Only then is the block sure to be in held().
  ASSERT_TRUE(service->service(0)->events.waitForCount(5));
  auto held = service->service(0)->held().at(0);
  held({true});
  held({false});
  echo(*p, events, "after");
  ASSERT_TRUE(events.waitForCount(4));
  EXPECT_EQ(events.all()[2], "reply true");
  EXPECT_EQ(events.all()[3], "reply after");
  c->invalidate();
  ASSERT_TRUE(events.waitForCount(5));
  EXPECT_EQ(events.all()[4], "invalidated");
}

// Runs one table of endings against the same three messages: a held call, a one-way message and
// another held call. Each failed message must report exactly one error with the expected code and
// reason, and the invalidation must come last.
TEST_F(ConnectionTest, FailuresReachEachOutstandingMessageOnceThenInvalidation) {
  struct Case {
    const char* name;
    bool service_running;
    bool service_accepts;
    std::optional<std::string> service_requirement;
    std::optional<std::string> client_requirement;
    // What ends the connection once a held call is outstanding (none: it ends by itself).
    enum class End { Itself, ServiceInvalidates, ClientInvalidates } end;
    // Counts only the two held calls; the error of the one-way message is added below for the
    // cases in which it fails too.
    std::vector<std::string> expected;
    FailureReason reason;  // what the errors say beside the code, for tools to explain it
  };
  using enum FailureReason;
  const Case kCases[] = {
      {"no service", false, true, {}, {}, Case::End::Itself, {"error 4099", "error 4099", "invalidated"}, NoService},
      {"refused by the service", true, false, {}, {}, Case::End::Itself, {"error 4099", "error 4099", "invalidated"},
       Refused},
      {"service fails the client's requirement", true, true, {}, testing::testRequirement("com.example.other"),
       Case::End::Itself, {"error 4102", "error 4102", "invalidated"}, Requirement},
      {"client fails the service's requirement", true, true, testing::testRequirement("com.example.other"), {},
       Case::End::Itself, {"error 4099", "error 4099", "invalidated"}, Refused},
      {"service ends the connection", true, true, {}, {}, Case::End::ServiceInvalidates,
       {"interrupted", "error 4097", "error 4097", "invalidated"}, PeerEnded},
      {"client invalidates", true, true, {}, {}, Case::End::ClientInvalidates, {"error 4099", "error 4099", "invalidated"},
       Invalidated},
  };
  // A fresh name per case gives each its own socket path and lock, so nothing left by one case can
  // influence the next.
  int n = 0;
  for (const auto& c : kCases) {
    std::string name = "com.example.fail" + std::to_string(n++);
    std::shared_ptr<TestService> service;
    if (c.service_running) service = TestService::start(name, c.service_accepts, c.service_requirement);
    Events events;
    // Sent before resume(), so all three are outstanding whenever the connection fails.
    auto connection = client(name, events, c.client_requirement, /*resume=*/false);
    std::vector<Error> errors;  // written before "invalidated" is recorded
    auto p = connection->remoteObjectProxyWithErrorHandler([&](const Error& e) {
      errors.push_back(e);
      events.add("error " + std::to_string(e.code));
    });
    hold(*p, events, "a");
    p->send(kNotify, {text("one-way"), true});  // outstanding only until handed to the socket
    hold(*p, events, "b");
    connection->resume();
    if (c.end != Case::End::Itself) {
      // Messages arrive in the order sent, so the second event is the one-way message. It has left
      // the client by then and can no longer fail, which is why these cases expect two errors and
      // not three.
      ASSERT_TRUE(service->service(0) && service->service(0)->events.waitForCount(2)) << c.name;
      if (c.end == Case::End::ServiceInvalidates) {
        service->connection(0)->invalidate();
      } else {
        connection->invalidate();
      }
      // A late answer to a failed call is dropped.
      for (auto& r : service->service(0)->held()) r({true});
    }
    ASSERT_TRUE(events.waitFor([](const auto& e) { return !e.empty() && e.back() == "invalidated"; })) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing may follow
    auto got = events.all();
    // A message without reply that never reached the socket fails too.
    auto expected = c.expected;
    // {"error 4099", "error 4099", "invalidated"} becomes three errors followed by "invalidated".
    // Inserting near the front keeps the invalidation last, and the code is the same for all three
    // messages.
    if (c.end == Case::End::Itself) expected.insert(expected.begin() + 1, expected[0]);
    EXPECT_EQ(got, expected) << c.name;
    for (const auto& e : errors) {
      EXPECT_EQ(e.reason, c.reason) << c.name << ": " << e.localizedDescription;
    }
    // The emptiness check is needed because the EXPECT above does not end the test when no error
    // came.
    if (c.reason == NoService && !errors.empty()) {
      auto path = socketPathForService(name);
      EXPECT_NE(errors[0].localizedDescription.find("no service listens at " + path->string()), std::string::npos)
          << errors[0].localizedDescription;
    }
    connection->invalidate();  // again: no effect
  }
}

// Covers both guards of bind_socket(): the lock file, which decides without touching the socket,
// and the probe, which is used only when the lock is free.
TEST_F(ConnectionTest, ASecondServiceMeetsTheLockAndNeverConnects) {
  const std::string name = "com.example.locked";
  auto path = *socketPathForService(name);
  auto first = TestService::start(name);
  // flock() belongs to the open file description, so a second open of the lock file conflicts even
  // within one process, and this attempt fails just as one from another process would.
  auto second = Listener::serviceListener(name);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "a service already listens at " + path.string());
  // A probe would reach the first service asynchronously, so it gets time to show up before the
  // list is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(first->events.all().empty()) << "the first service saw a connection";

  // Without the lock a socket file is probed: a stale one is replaced, a live one (the
  // service manager's) is left alone.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket file outlived its listener";
  // Creates the socket file without taking the lock. Bound but not listening, it refuses a
  // connect() and so counts as stale; listening, it lets connect() succeed from the backlog,
  // without any accept, and so counts as live.
  auto bind_by_hand = [&](bool listen) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listen) {
      EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
  };
  ::close(bind_by_hand(false));
  // Closing the descriptor left the file behind. The lock is free, the probe is refused, and
  // bind_locked() removes the file before it puts its own there.
  auto replaced = Listener::serviceListener(name);
  ASSERT_TRUE(replaced) << replaced.error();
  (*replaced)->invalidate();
  // invalidate() removes the file and releases the lock before it returns; only closing the
  // acceptor is posted. The path is therefore free to bind again at once.
  int live = bind_by_hand(true);
  // The lock is free this time, so the same message now comes from the probe that succeeded.
  auto refused = Listener::serviceListener(name);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a service already listens at " + path.string());
  ::close(live);
  ::unlink(path.c_str());
}

// Reply, interruption, invalidation from both ends and late answers race; every message must
// still end exactly once and the invalidation handler must come once, last.
TEST_F(ConnectionTest, RacingEndsCompleteEveryMessageExactlyOnce) {
  auto service = TestService::start("com.example.race");
  // The fixed seed gives the same sequence of modes on every run; only the thread timing varies.
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    Events events;
    auto connection = client("com.example.race", events);
    auto p = proxy(connection, events);
    constexpr int kMessages = 8;
    for (int i = 0; i < kMessages; ++i) hold(*p, events, std::to_string(i));
    // One service lasts for all rounds and each round opens one connection, so the round number is
    // also the index of its connection.
    auto server = service->service(static_cast<std::size_t>(round));
    // Waiting for only 4 of the 8 messages lets the ending start while others may still be on
    // their way.
    ASSERT_TRUE(server && server->events.waitForCount(kMessages / 2));
    // Mode 0 ends from the service, mode 1 from the client, both racing with the answers. Mode 2
    // ends only after every message has been answered.
    int mode = static_cast<int>(rng() % 3);
    std::thread answer([&] {
      for (auto& r : server->held()) r({true});
    });
    std::thread end([&] {
      if (mode == 0) service->connection(static_cast<std::size_t>(round))->invalidate();
      if (mode == 1) connection->invalidate();
    });
    answer.join();
    end.join();
    if (mode == 2) {
      ASSERT_TRUE(server->events.waitForCount(kMessages));
      // Goes over the blocks again, including those the thread has answered, which is harmless
      // because a second call sends nothing. If the thread found 5 blocks, this pass completes the
      // other 3.
      for (auto& r : server->held()) r({true});
      ASSERT_TRUE(events.waitForCount(kMessages));
      connection->invalidate();
    }
    ASSERT_TRUE(events.waitFor([](const auto& e) { return !e.empty() && e.back() == "invalidated"; })) << round;
    auto got = events.all();
    int replies = 0, errors = 0, interruptions = 0, invalidations = 0;
    bool error_seen = false;
    for (const auto& e : got) {
      if (e == "reply true") ++replies;
      if (e.starts_with("error")) {
        ++errors;
        error_seen = true;
      }
      if (e == "interrupted") {
        ++interruptions;
        // The interruption handler has to run before the first outstanding message fails, so a
        // client can tell the cause when its errors arrive.
        EXPECT_FALSE(error_seen) << "interruption after an error, round " << round;
      }
      if (e == "invalidated") ++invalidations;
    }
    // Any split is allowed, such as 5 replies and 3 errors, but a lost message makes the sum
    // smaller and one completed twice makes it larger.
    EXPECT_EQ(replies + errors, kMessages) << "round " << round;
    EXPECT_EQ(invalidations, 1) << "round " << round;
    EXPECT_LE(interruptions, 1) << "round " << round;
    EXPECT_EQ(got.back(), "invalidated");
  }
}

// A connected raw socket that has read the service's hello.
int raw_client(const std::string& name) {
  auto path = socketPathForService(name);
  EXPECT_TRUE(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path->c_str());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::uint8_t hello[6];
  // MSG_WAITALL keeps reading until the whole hello is in. Any part left behind would turn up in
  // front of the bytes a test reads later.
  EXPECT_EQ(::recv(fd, hello, sizeof hello, MSG_WAITALL), 6);
  return fd;
}

// Reads until end of stream; returns the bytes (with a 10 s limit).
std::vector<std::uint8_t> read_to_end(int fd) {
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::vector<std::uint8_t> all;
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // End of stream, an error and the expired time limit all end the loop; what was read before is
    // returned in each case.
    if (n <= 0) break;
    all.insert(all.end(), buf, buf + n);
  }
  return all;
}

void send_all(int fd, const std::vector<std::uint8_t>& bytes) {
  // MSG_NOSIGNAL turns a write to a closed peer into a failed check instead of a SIGPIPE that
  // would end the test program. The ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

TEST_F(ConnectionTest, MalformedOversizedOrUnknownFramesInvalidateOnlyThatConnection) {
  auto service = TestService::start("com.example.frames");
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The cases written as raw bytes are wrong in the length or the frame type. The others pass
  // through encode_frame(), so they are framed correctly and must be turned down for their
  // content.
  const Case kCases[] = {
      {"oversized length", {0x01, 0x00, 0x00, 0x01, 2}},
      {"zero length", {0, 0, 0, 0}},
      {"unknown frame type", {0, 0, 0, 2, 0x7e, 0}},
      {"unknown selector", encode_frame(Call{1, "nope:", {}})},
      {"wrong argument kind", encode_frame(Call{1, "echo:withReply:", {true}})},
      {"absent text where one is required", encode_frame(Call{1, "echo:withReply:", {std::optional<std::string>()}})},
      {"reply expected for a one-way message", encode_frame(Call{5, "notify:flag:", {text("x"), true}})},
      {"no reply id for a message with reply", encode_frame(Call{0, "echo:withReply:", {text("x")}})},
      {"reply that matches no call", encode_frame(Reply{42, {true}})},
      {"hello from a client", encode_frame(Hello{})},
      {"invalid UTF-8", encode_frame(Call{1, "echo:withReply:", {text("\xff")}})},
  };
  // Connections are opened one after another, so this matches the number the service puts in its
  // "invalidated N" entries.
  std::size_t index = 0;
  for (const auto& c : kCases) {
    int fd = raw_client("com.example.frames");
    send_all(fd, c.bytes);
    EXPECT_TRUE(read_to_end(fd).empty()) << c.name;  // closed without an answer
    ::close(fd);
    EXPECT_TRUE(service->events.waitFor([&](const auto& e) {
      return std::find(e.begin(), e.end(), "invalidated " + std::to_string(index)) != e.end();
    })) << c.name;
    ++index;
  }
  Events events;
  auto c = client("com.example.frames", events);
  // The proxy is a temporary and is gone once the call is sent; the reply must arrive all the
  // same.
  echo(*proxy(c, events), events, "still serving");
  ASSERT_TRUE(events.waitForCount(1));
  EXPECT_EQ(events.all()[0], "reply still serving");
  close(c, events);
}

// Builds the bytes of a call for use on a raw socket. The id is what the matching Reply carries
// back; it must not be 0, which marks a message without reply.
std::vector<std::uint8_t> echo_frame(std::uint32_t id, const std::string& t) { return encode_frame(Call{id, "echo:withReply:", {text(t)}}); }

TEST_F(ConnectionTest, SlowPeersDoNotHoldUpOthers) {
  auto service = TestService::start("com.example.slow");
  // One peer sends half a frame and stops; another floods calls and never reads the replies.
  int stalled = raw_client("com.example.slow");
  auto partial = echo_frame(1, "partial");
  partial.resize(partial.size() / 2);
  send_all(stalled, partial);
  int flooding = raw_client("com.example.slow");
  // Needs its own thread because send() can block once the buffers are full: 2000 frames of 60000
  // characters come to about 120 MB, and nobody reads the replies.
  std::thread flood([&] {
    std::string big(60000, 'x');
    for (std::uint32_t id = 1; id <= 2000; ++id) {
      auto frame = echo_frame(id, big);
      // A failed or short send means the socket was shut down below, which is how this loop ends
      // early.
      if (::send(flooding, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) break;
    }
  });
  Events events;
  auto c = client("com.example.slow", events);
  auto p = proxy(c, events);
  for (int i = 0; i < 20; ++i) echo(*p, events, std::to_string(i));
  // An ASSERT would return here with the flood thread still joinable, and destroying it in that
  // state terminates the program.
  EXPECT_TRUE(events.waitForCount(20));
  close(c, events);
  ::shutdown(flooding, SHUT_RDWR);
  // The shutdown has to come first: it wakes a send() that is blocked, which this join would
  // otherwise wait for.
  flood.join();
  ::close(flooding);
  ::close(stalled);
}

// The connection belongs to the process that was admitted, not to whoever holds the descriptor. A
// forked child inherits the socket and writes a valid call, which must end the connection without
// being handled.
TEST_F(ConnectionTest, SocketHandedToAnotherProcessIsCutOff) {
  auto service = TestService::start("com.example.handoff", true, testing::testRequirement());
  int fd = raw_client("com.example.handoff");
  send_all(fd, echo_frame(1, "parent"));
  ASSERT_TRUE(service->service(0)->events.waitForCount(1));
  pid_t child = ::fork();
  if (child == 0) {
    auto frame = echo_frame(2, "child");
    (void)!::write(fd, frame.data(), frame.size());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child has been reaped, so its bytes are already in the socket. Had its call been answered,
  // a second reply would follow the parent's and the comparison would fail.
  auto rest = read_to_end(fd);  // the parent's reply, then the end of the connection
  EXPECT_EQ(rest, encode_frame(Reply{1, {text("parent")}}));
  EXPECT_TRUE(service->events.waitFor([](const auto& e) { return e.back() == "invalidated 0"; }));
  EXPECT_EQ(service->service(0)->events.all(), (std::vector<std::string>{"echo parent"}));
  ::close(fd);
}

// Keeps the transport's loop (one thread) busy until destroyed: bytes that arrive meanwhile
// are read only afterwards.
class TransportLoopHold {
 public:
  // Returns only once the loop is blocked inside the posted task, so whatever the caller does next
  // happens before the transport reads again. The task holds its own share of the future's state
  // and does not depend on this object after release. Do not wait for a service event while one of
  // these exists: the loop that would deliver it is stopped.
  TransportLoopHold() {
    std::promise<void> held;
    asio::post(transport_executor(), [&held, released = released_.get_future().share()] {
      held.set_value();
      released.wait();
    });
    held.get_future().wait();
  }
  ~TransportLoopHold() { released_.set_value(); }

 private:
  std::promise<void> released_;
};

TEST_F(ConnectionTest, AnAdmittedProcessThatExecsAnotherProgramIsCutOff) {
  // The same process (same id, same credentials) after exec: only the executable differs.
  auto service = TestService::start("com.example.exec", true, testing::testRequirement());
  // Capturing starts before the child connects, so the message about the cut-off cannot be missed.
  oslog::ScopedCapture log;
  pid_t child = ::fork();
  if (child == 0) {
    int fd = raw_client("com.example.exec");
    send_all(fd, echo_frame(1, "before exec"));
    // Waiting for the reply makes sure the first call was judged and handled while the admitted
    // program was still running.
    std::uint8_t reply[64];
    (void)!::recv(fd, reply, sizeof reply, 0);
    // The socket survives exec as descriptor 3; the shell writes a frame on it.
    ::dup2(fd, 3);
    std::string octal;
    // A frame can contain zero bytes, which no program argument can. Each byte is therefore
    // written as a backslash and three octal digits, so 'a' becomes \141 and zero becomes \000,
    // and the shell's printf turns them back.
    for (std::uint8_t b : echo_frame(2, "after exec")) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "\\%03o", b);
      octal += digits;
    }
    // It stays alive: bytes read after their sender exited are taken as the admitted one's.
    ::execl("/bin/sh", "sh", "-c", "printf \"$1\" >&3; exec sleep 30", "sh", octal.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The child is killed only after this wait, so it is still alive, under its new program, when
  // its bytes are judged.
  EXPECT_TRUE(service->events.waitFor([](const auto& e) { return !e.empty() && e.back() == "invalidated 0"; }));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(service->service(0)->events.all(), (std::vector<std::string>{"echo before exec"}));
  auto logged = log.sink().messages("connection");
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& m) {
    return m.ends_with(": peer no longer runs the admitted executable");
  })) << ::testing::PrintToString(logged);
}

TEST_F(ConnectionTest, BytesQueuedBeforeAnActivatedServiceRanAreJudgedByTheAcceptedPeer) {
  // A launcher's listening socket without SO_PASSCRED, with a connection queued on it whose
  // first call is sent before the service runs: as under socket activation.
  const std::string name = "com.example.activated";
  auto path = *socketPathForService(name);
  int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);  // no SO_PASSCRED on this side
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The connection has not been accepted yet, so these bytes sit in its queue without credentials.
  // enable_passcred() counts them at accept and passes the number on to Connection::accepted().
  send_all(fd, echo_frame(1, "queued"));

  // The socket handed over as descriptor 3 (this process's own 3 kept aside meanwhile).
  int saved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
  // The socket may already have got number 3. Then there is nothing to move, and closing it would
  // close the descriptor that is to be handed over.
  if (listening != 3) {
    ASSERT_EQ(::dup2(listening, 3), 3);
    ::close(listening);
  }
  ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
  ::setenv("LISTEN_FDS", "1", 1);
  oslog::ScopedCapture log;
  {
    // activated_socket() takes descriptor 3 only because LISTEN_PID is this process's id. It then
    // unsets the variables, so services started by later tests bind their own path. The block ends
    // the service before the log is read.
    auto service = TestService::start(name, true, testing::testRequirement());
    std::uint8_t hello[6];
    ASSERT_EQ(::recv(fd, hello, sizeof hello, MSG_WAITALL), 6);
    auto reply = encode_frame(Reply{1, {text("queued")}});
    std::vector<std::uint8_t> got(reply.size());
    ASSERT_EQ(::recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, reply);
    // Sent now, the bytes carry the sender's credentials (the accepted socket asks for them).
    send_all(fd, echo_frame(2, "later"));
    reply = encode_frame(Reply{2, {text("later")}});
    // "later" is one character shorter than "queued"; with the old size MSG_WAITALL would wait for
    // a byte that does not come.
    got.resize(reply.size());
    ASSERT_EQ(::recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, reply);
    EXPECT_EQ(service->service(0)->events.all(), (std::vector<std::string>{"echo queued", "echo later"}));
  }
  auto logged = log.sink().messages("connection");
  // Neither the bytes without credentials nor those with them may have led to a complaint about
  // the peer.
  EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
  ::close(fd);
  if (saved >= 0 && saved != listening) {
    ::dup2(saved, 3);
    ::close(saved);
  }
  ::unlink(path.c_str());
}

// Separates two situations that look alike when the service reads late: a sender that is gone,
// whose message still counts, and a process that now runs another program, whose message does not.
TEST_F(ConnectionTest, WhatAnAdmittedPeerSentBeforeItExitedIsHandled) {
  // The peer (a child of this signed program) is admitted, sends a message without reply and
  // ends; the service reads only after that end.
  auto service = TestService::start("com.example.exited", true, testing::testRequirement());
  enum class End { Reaped, Zombie, RunsAnotherProgram };
  struct Case {
    const char* name;
    End end;
    bool handled;
  };
  const Case kCases[] = {
      {"exited and reaped", End::Reaped, true},
      {"exited, not yet reaped", End::Zombie, true},
      {"exec'd another program that sends and stays", End::RunsAnotherProgram, false},
  };
  auto path = socketPathForService("com.example.exited");
  ASSERT_TRUE(path);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path->c_str());
  // Id 0 because the message has no reply, so the sender need not stay to receive one.
  auto frame = encode_frame(Call{0, "notify:flag:", {text("sent before the end"), true}});
  std::string octal;  // the frame as a printf format, for the other program
  for (auto byte : frame) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    octal += escaped;
  }
  // The argument after the script becomes $0, so the escaped frame serves directly as printf's
  // format. The sleep keeps the process alive after it has written.
  const char* shell[] = {"/bin/sh", "-c", "printf \"$0\" >&9; exec sleep 30", octal.c_str(), nullptr};
  std::size_t index = 0;
  for (const auto& c : kCases) {
    // The child reports on `ready` that it has the hello, then waits on `go` until the parent has
    // stopped the transport loop.
    int ready[2], go[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    pid_t child = ::fork();
    if (child == 0) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      std::uint8_t hello[6];
      char byte = 0;
      // On any failure the child exits, which closes its end of `ready`; the parent, having closed
      // its own copy, then reads end of file instead of waiting forever.
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::recv(fd, hello, sizeof hello, MSG_WAITALL) != 6 || ::write(ready[1], &byte, 1) != 1 ||
          ::read(go[0], &byte, 1) != 1) {
        ::_exit(1);
      }
      if (c.end == End::RunsAnotherProgram) {
        // dup2() gives a copy that stays open across exec, but onto the same number it changes
        // nothing, so a socket that is already 9 has its close-on-exec flag cleared instead.
        if (fd == 9 ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, 9) != 9) ::_exit(1);
        ::execv(shell[0], const_cast<char**>(shell));
        ::_exit(1);
      }
      (void)!::write(fd, frame.data(), frame.size());
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << c.name;  // admitted: it has the hello
    {
      // The loop must be stopped before the child is told to go on; otherwise the service could
      // read the message while the sender was still running.
      TransportLoopHold hold;
      EXPECT_EQ(::write(go[1], &byte, 1), 1);
      siginfo_t info{};
      // waitpid() removes the process entry, so the id no longer exists when the service reads.
      if (c.end == End::Reaped) ::waitpid(child, nullptr, 0);
      // WNOWAIT waits for the exit but leaves the entry in place, so the id still exists as a
      // zombie. The exec case needs no wait, since its bytes are written only once the other
      // program runs.
      if (c.end == End::Zombie) ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    }
    EXPECT_TRUE(service->events.waitFor([&](const auto& e) {
      return std::find(e.begin(), e.end(), "invalidated " + std::to_string(index)) != e.end();
    })) << c.name;
    EXPECT_EQ(service->service(index)->events.all(),
              c.handled ? std::vector<std::string>{"notify sent before the end true"} : std::vector<std::string>{})
        << c.name;
    if (c.end == End::RunsAnotherProgram) ::kill(child, SIGKILL);
    // The reaped child was collected above; the zombie and the killed shell still have to be.
    if (c.end != End::Reaped) ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(go[1]);
    ++index;
  }
}

}  // namespace
}  // namespace xpc
