/*
 * Checks the reading of request files and the lines printed for an ending by direct calls, and
 * then the simulator as a separate process. The process tests share a fixture that gives each test
 * a scratch directory, builds a shell command, and splits what comes back into standard output and
 * exit status. Standard error goes to one file in that directory, which the next command
 * overwrites, so it has to be looked at before another run. The extension at the other end is a
 * fake one steered by an environment variable, or a test principal steered by UI scripts; the last
 * test runs that principal without the simulator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/encoding/base64.h"
#include "platform/authentication_services/extension_context.h"
#include "platform/cryptokit/cryptokit.h"
#include "testing/process.h"
#include "tools/autofill_simulator/endings.h"
#include "tools/autofill_simulator/request_file.h"

namespace autofill_simulator {
namespace {

namespace AS = authentication_services;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes sha256(std::string_view text) {
  auto d = cryptokit::SHA256::hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return Bytes(d.bytes.begin(), d.bytes.end());
}
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(RequestFile, ClientDataIsWrittenAndHashedAsABrowserDoes) {
  auto read = readRequest(R"({"entry": "prepareInterfaceForPasskeyRegistration:",
    "request": {"passkeyRegistration": {"relyingPartyIdentifier": "shop.example.org", "userName": "ada",
      "userHandle": "AQID", "clientData": {"challenge": "Y2hhbGxlbmdl", "origin": "https://shop.example.org"},
      "supportedAlgorithms": [-7], "extensionInput": {"prf": {"eval": {"first": "c2FsdA"}}}}}})");
  ASSERT_TRUE(read) << read.error();
  // Written out in full instead of being built, since the hash below covers these exact bytes and
  // a change of member order or spacing must fail here.
  const std::string expected =
      R"({"type":"webauthn.create","challenge":"Y2hhbGxlbmdl","origin":"https://shop.example.org","crossOrigin":false})";
  EXPECT_EQ(read->clientDataJSON, expected);
  // The message holds its request through a base class, so the cast also proves that a passkey
  // request was decoded.
  const auto* request = dynamic_cast<const AS::ASPasskeyCredentialRequest*>(read->message.request.get());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->clientDataHash(), sha256(expected));
  // The site's PRF value, hashed as a WebAuthn client hashes it: a 32-byte salt.
  const auto& input = std::get<AS::ASPasskeyRegistrationCredentialExtensionInput>(*request->extensionInput());
  // The hashed message is put together by hand, so that prfSaltOfSiteValue is compared with an
  // independent result and not just with itself.
  Bytes message = bytes("WebAuthn PRF");
  message.push_back(0);
  for (char c : std::string("salt")) message.push_back(static_cast<std::uint8_t>(c));
  auto salt = cryptokit::SHA256::hash(message);
  EXPECT_EQ(input.prf->inputValues->saltInput1, Bytes(salt.bytes.begin(), salt.bytes.end()));
  EXPECT_EQ(prfSaltOfSiteValue(bytes("salt")), input.prf->inputValues->saltInput1);
  // What goes over the channel is the codec's own line.
  EXPECT_TRUE(AS::decodeMessageToExtension(read->line));
  // The closing quote in the search keeps "clientDataHash" from matching: the site's member must
  // be gone while the hash stays.
  EXPECT_EQ(read->line.find("clientData\""), std::string::npos);
}

TEST(RequestFile, TheListsParametersTakeTheSameConveniencesAndTheCodecsErrorsNameTheMember) {
  auto read = readRequest(R"({"entry": "prepareCredentialListForServiceIdentifiers:requestParameters:",
    "serviceIdentifiers": [], "parameters": {"relyingPartyIdentifier": "shop.example.org",
      "clientData": {"challenge": "AAEC", "origin": "https://shop.example.org", "crossOrigin": true},
      "extensionInput": {"prf": {"eval": {"first": "AQ", "second": "Ag"}, "evalByCredential": {"BQ": {"first": "Aw"}}}}}})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->clientDataJSON,
            R"({"type":"webauthn.get","challenge":"AAEC","origin":"https://shop.example.org","crossOrigin":true})");
  const auto& prf = *read->message.parameters->extensionInput->prf;
  // The one-byte values 1, 2 and 3 and the credential ID 5 all differ, so salts that were swapped
  // or filed under the wrong key would show.
  EXPECT_EQ(prf.inputValues->saltInput1, prfSaltOfSiteValue(Bytes{1}));
  EXPECT_EQ(prf.inputValues->saltInput2, prfSaltOfSiteValue(Bytes{2}));
  EXPECT_EQ(prf.perCredentialInputValues->at(Bytes{5}).saltInput1, prfSaltOfSiteValue(Bytes{3}));

  // An empty error means that the request is accepted.
  struct Case {
    std::string text;
    std::string error;
  };
  // Left open inside the passkeyAssertion object and ending in a comma: each row that uses it adds
  // members and then closes the three objects opened here.
  const std::string head = R"({"entry": "prepareInterfaceToProvideCredentialForRequest:", "request": {"passkeyAssertion": {"relyingPartyIdentifier": "r", "userName": "u", )";
  // The row with nothing but a clientDataHash is the control: it is accepted, so the others built
  // on the same head fail because of what they add or leave out. The last two rows do without the
  // head, one being a valid message of the wrong kind and the other no JSON.
  const Case kCases[] = {
      {head + R"("clientData": {"origin": "o"}}}})", "request.passkeyAssertion.clientData.challenge: missing"},
      {head + R"("clientData": {"challenge": "A=", "origin": "o"}}}})",
       "request.passkeyAssertion.clientData.challenge: not base64url without padding"},
      {head + R"("clientData": {"challenge": "AA", "origin": "o", "type": "x"}}}})",
       "request.passkeyAssertion.clientData.type: unknown member"},
      {head + R"("clientDataHash": "AA", "clientData": {"challenge": "AA", "origin": "o"}}}})",
       "request.passkeyAssertion.clientData: given with clientDataHash"},
      {head + R"("clientDataHash": "AA", "extensionInput": {"prf": {"eval": {"second": "AA"}}}}}})",
       "request.passkeyAssertion.extensionInput.prf.eval.first: missing"},
      {head + R"("clientDataHash": "AA"}}})", ""},
      {head + R"("clientDataHash": "AA", "colour": 1}}})", "request.passkeyAssertion.colour: unknown member"},
      {R"({"handler": true})", "a request file holds a request (\"entry\"), not a handler's answer"},
      {"{", "not valid JSON at byte 1"},
  };
  for (const auto& c : kCases) {
    auto r = readRequest(c.text);
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.text;
  }
}

TEST(Endings, FirstLinesHoldNoSecret) {
  using Code = AS::ASExtensionError::Code;
  struct Case {
    AS::MessageFromExtension ending;
    std::string line;
  };
  // The credential ID FB FF encodes to "-_8", which uses both characters that set the URL-safe
  // alphabet apart; the standard one would give "+/8=". The other byte strings hold one distinct
  // byte each, so a mix-up of fields shows in the JSON below.
  auto assertion = std::make_shared<AS::ASPasskeyAssertionCredential>(Bytes{1}, "shop.example.org", Bytes{2}, Bytes{3},
                                                                      Bytes{4}, Bytes{0xFB, 0xFF});
  // Lengths count characters, not bytes: "pässwörd" takes 10 bytes in UTF-8 and is reported as 8.
  // That row also has a quote in the user name, which must come out escaped so that the name's end
  // stays clear.
  const Case kCases[] = {
      {AS::CompletionMessage{AS::CompletionKind::password,
                             std::make_shared<AS::ASPasswordCredential>("ada@example.com", "correct horse battery staple")},
       R"(completed: password for "ada@example.com", 28 characters)"},
      {AS::CompletionMessage{AS::CompletionKind::password, std::make_shared<AS::ASPasswordCredential>("a\"b", "pässwörd")},
       R"(completed: password for "a\"b", 8 characters)"},
      {AS::CompletionMessage{AS::CompletionKind::oneTimeCode, std::make_shared<AS::ASOneTimeCodeCredential>("12345678")},
       "completed: oneTimeCode, 8 digits"},
      {AS::CompletionMessage{AS::CompletionKind::passkeyAssertion, assertion},
       "completed: passkeyAssertion for shop.example.org, credential -_8"},
      {AS::CompletionMessage{AS::CompletionKind::passkeyRegistration,
                             std::make_shared<AS::ASPasskeyRegistrationCredential>("shop.example.org", Bytes{}, Bytes{7},
                                                                                   Bytes{})},
       "completed: passkeyRegistration for shop.example.org, credential Bw"},
      {AS::CancellationMessage{AS::ASExtensionError::error(Code::userInteractionRequired)},
       "cancelled: ASExtensionErrorDomain 100 (The operation couldn’t be completed. (ASExtensionErrorDomain error 100.))"},
      {AS::CancellationMessage{foundation::NSError("AutoFillEngine.AutoFillError", 9,
                                                   {{"NSLocalizedDescription", "Delegate not set"}})},
       "cancelled: AutoFillEngine.AutoFillError 9 (Delegate not set)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(firstLine(c.ending), c.line);

  // The client data is passed in as text and appears base64url-encoded, "{}" as "e30". The fields
  // can be traced by their bytes: user handle 1 is "AQ", signature 2 is "Ag" and authenticator
  // data 4 is "BA", while the byte 3 appears nowhere.
  auto site = webauthnJSON(AS::CompletionMessage{AS::CompletionKind::passkeyAssertion, assertion}, "{}");
  ASSERT_TRUE(site);
  EXPECT_EQ(site->dump(),
            R"({"id":"-_8","rawId":"-_8","type":"public-key","response":{"clientDataJSON":"e30","authenticatorData":"BA","signature":"Ag","userHandle":"AQ"},"authenticatorAttachment":"platform","clientExtensionResults":{}})");
  // A cancellation carries no credential, so there is nothing to give a site.
  EXPECT_FALSE(webauthnJSON(AS::CancellationMessage{AS::ASExtensionError::error(Code::failed)}, "{}"));
}

// --- the simulator as a process, against the stand-in extension ---------------------------------

struct SimulatorRun {
  std::string out;  // standard output
  // Stays -1 when the command's output has no status line, which matches no status a test expects.
  int status = -1;
};

// Gives every test a directory named after it, so different tests do not overwrite each other's
// files, and a default request that needs no request body.
class SimulatorProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::path(KELTO_TEST_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an interrupted earlier run left behind, since TearDown did not get to run then.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    request_ = scratch_ / "request.json";
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // process reads it.
    std::ofstream(request_) << R"({"entry": "prepareInterfaceForExtensionConfiguration"})";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Runs the simulator through the shell and returns its output and status. `options` is
  // deliberately unquoted so that the shell splits it into several arguments, which means a caller
  // must quote any path in it that needs quoting; `mode` is pasted in bare too. The request file
  // always comes last.
  SimulatorRun simulate(const std::string& mode, const std::string& options,
                        const std::string& extension = KELTO_FAKE_EXTENSION) {
    const std::string command = "KELTO_FAKE_EXTENSION=" + mode + " XDG_CONFIG_HOME=" +
                                testsupport::shell_quoted(scratch_.string()) + " " +
                                testsupport::shell_quoted(KELTO_SIMULATOR) + " --extension " +
                                testsupport::shell_quoted(extension) + " " + options + " " +
                                testsupport::shell_quoted(request_.string()) + " 2>" +
                                testsupport::shell_quoted((scratch_ / "stderr").string()) + "; echo \"status $?\"";
    auto result = testsupport::run_command(command);
    SimulatorRun run;
    // Searched from the end because a fault line can hold the same word: in "fault: the extension
    // exited with status 3 before an ending" followed by "status 2", the last match is the shell's
    // echo. The number starts 7 characters on, after "status ", and what stands before the match
    // is the simulator's own output.
    auto at = result.output.rfind("status ");
    if (at != std::string::npos) {
      run.status = std::stoi(result.output.substr(at + 7));
      run.out = result.output.substr(0, at);
    }
    return run;
  }
  // Holds the simulator's messages and, in headless mode, the extension's output as well, since
  // the simulator points both of the extension's streams there.
  std::string stderrText() {
    std::ifstream in(scratch_ / "stderr");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The file is closed before the path is returned, which matters for scripts: Linux refuses to
  // execute a file that is still open for writing.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(scratch_ / name) << text;
    return scratch_ / name;
  }

  fs::path scratch_;
  fs::path request_;
};

TEST_F(SimulatorProcess, FaultLinesAgainstAnExtensionThatMisbehaves) {
  struct Case {
    const char* mode;
    const char* options;
    std::string out;
    int status;
  };
  // The start of several rows: the first ending is printed as soon as it arrives, so a fault found
  // later adds a line and changes the status but does not take the first line back.
  const std::string password = "completed: password for \"ada\", 6 characters\n";
  // "exit" and "close" both lose the channel before an ending, and differ in whether the process
  // is gone too. For "close" the simulator first waits out its 5 s reaping limit, so that row
  // takes at least that long. "never" sets a timeout of 1 s in place of the headless default of 30
  // s. The last row shows that answering a handler with false is no fault.
  const Case kCases[] = {
      {"password", "", password, 0},
      {"twice", "", password + "fault: a second ending (cancelled: ASExtensionErrorDomain 1 (The operation couldn’t be "
                               "completed. (ASExtensionErrorDomain error 1.)))\n",
       2},
      {"never", "--timeout 1", "fault: no ending within 1 s (the extension was terminated)\n", 2},
      {"exit", "", "fault: the extension exited with status 3 before an ending\n", 2},
      {"close", "", "fault: the extension closed the channel before an ending\n", 2},
      {"garbage", "", "fault: the extension sent a message that does not decode: completion: expected an object\n", 2},
      {"fail", "", password + "fault: the extension exited with status 2 after the ending\n", 2},
      {"code", "--handler false", "completed: oneTimeCode, 6 digits\n", 0},
  };
  for (const auto& c : kCases) {
    auto run = simulate(c.mode, c.options);
    // The whole output is compared, so an additional line fails as well as a missing one.
    EXPECT_EQ(run.out, c.out) << c.mode << "\n" << stderrText();
    EXPECT_EQ(run.status, c.status) << c.mode << "\n" << stderrText();
  }
}

TEST_F(SimulatorProcess, EachCompletionHandlerHearsTheChosenAnswer) {
  struct Case {
    const char* handler;
    // Null when the extension must hear nothing.
    const char* heard;  // on the extension's standard error
  };
  const Case kCases[] = {{"true", "handler heard {\"handler\":true}"}, {"false", "handler heard {\"handler\":false}"},
                         {"never", nullptr}};
  for (const auto& c : kCases) {
    auto run = simulate("code", std::string("--handler ") + c.handler + " --json");
    // With --json the first line stays as it is and the whole ending follows, here with the code
    // itself. The line breaks are in ordinary literals because a raw one would keep the backslash.
    EXPECT_EQ(run.out,
              "completed: oneTimeCode, 6 digits\n"
              R"({"completion":{"kind":"oneTimeCode","credential":{"code":"123456"}}})"
              "\n")
        << c.handler;
    EXPECT_EQ(run.status, 0);
    // Checked in both directions, so "never" fails if any answer arrives. The simulator reaps the
    // extension before it exits, so what the extension wrote is already in the file.
    EXPECT_EQ(stderrText().find("handler heard") != std::string::npos, c.heard != nullptr) << stderrText();
    if (c.heard) {
      EXPECT_NE(stderrText().find(c.heard), std::string::npos) << stderrText();
    }
  }
}

TEST_F(SimulatorProcess, BadCommandLinesAndRequestFilesEndWithStatus1) {
  // A known entry that lacks its request, so the file can be read but does not decode.
  std::ofstream(scratch_ / "bad.json") << R"({"entry": "provideCredentialWithoutUserInteractionForRequest:"})";
  struct Case {
    std::string arguments;
    std::string error;  // on standard error
  };
  // The first three rows fail while the command line is parsed, the next two while the file is
  // read. The last needs a good request file, because the simulator looks for client data only
  // after the file has decoded.
  const Case kCases[] = {
      {"", "REQUEST.json is required"},
      {"--handler maybe " + request_.string(), "--handler"},
      {"--os-version 13 " + request_.string(), "--os-version"},
      {(scratch_ / "missing.json").string(), "missing.json: cannot be read"},
      {(scratch_ / "bad.json").string(), "bad.json: request: missing"},
      {"--webauthn-json " + request_.string(), "--webauthn-json needs \"clientData\""},
  };
  for (const auto& c : kCases) {
    // Does not use simulate(), which would add an extension and a request file of its own; here a
    // row's arguments are the whole command line.
    auto result = testsupport::run_command(testsupport::shell_quoted(KELTO_SIMULATOR) + " " + c.arguments + " 2>" +
                                           testsupport::shell_quoted((scratch_ / "stderr").string()) + "; echo $?");
    // The status is the entire output, which also shows that nothing was printed on standard
    // output.
    EXPECT_EQ(result.output, "1\n") << c.arguments;
    EXPECT_NE(stderrText().find(c.error), std::string::npos) << c.arguments << "\n" << stderrText();
  }
}

TEST_F(SimulatorProcess, TheExtensionsEntryServesOneRequestInAWindowOrWithout) {
  const std::string cancelled = "cancelled: ASExtensionErrorDomain 1 (The operation couldn’t be completed. "
                                "(ASExtensionErrorDomain error 1.))\n";
  // The window as the test principal dumps it, compared in full when it goes to a file and
  // searched for on standard error otherwise.
  const std::string dump = "--- window ---\nVStack\n  Text \"Test principal\"\n  Button \"Done\"\n  Button \"Twice\"\n";
  const auto done = write("done.script", "wait \"Test principal\" 5\npress Done\n");
  const auto twice = write("twice.script", "press Twice\n");
  const auto wrong = write("wrong.script", "press Nope\n");
  struct Case {
    const char* name;
    std::string options;
    std::string out;
    int status;
    // Empty where the row expects no particular text: an empty string is found in any output, so
    // the check then passes by itself.
    std::string error;  // a part of the simulator's standard error (the extension's output)
  };
  // The option --ui-dump-to-scratch is a mark for the loop below and is not passed to the
  // simulator. The script that ends the request twice has an empty `out` because its output is
  // compared by its beginning, in a branch of its own.
  const Case kCases[] = {
      {"a script presses Done", "--ui-actions " + done.string(), cancelled, 0, dump},
      {"the dumps into a file", "--ui-actions " + done.string() + " --ui-dump-to-scratch", cancelled, 0, ""},
      {"a script ends it twice", "--ui-actions " + twice.string(), "", 2, ""},
      {"a failing line stops the extension with status 2", "--ui-actions " + wrong.string(),
       "fault: the extension exited with status 2 before an ending\n", 2, "line 1: "},
      {"a script with no window", "--no-window --ui-actions " + done.string(),
       "fault: the extension exited with status 2 before an ending\n", 2, "--ui-actions: there is no window to act on"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string options = c.options;
    const bool toFile = options.find(" --ui-dump-to-scratch") != std::string::npos;
    // Erases from the mark to the end of the string, so the mark has to be the last option in its
    // row.
    if (toFile) options.erase(options.find(" --ui-dump-to-scratch"));
    // The file option is the extension's, not the simulator's: the test principal reads it from
    // the environment's command line through a wrapper script.
    std::string extension = KELTO_TEST_PRINCIPAL;
    if (toFile) {
      // The wrapper adds its option after those the simulator passes. Because of the exec, the
      // process the simulator waits for becomes the test principal itself, and the exit status is
      // the principal's.
      extension = write("with-dump-file.sh", "#!/bin/sh\nexec " + testsupport::shell_quoted(KELTO_TEST_PRINCIPAL) +
                                                 " \"$@\" --ui-dump " + (scratch_ / "dumps").string() + "\n")
                      .string();
      // A file written through a stream is not executable, and the simulator could not start it
      // without this.
      fs::permissions(extension, fs::perms::owner_all);
    }
    auto run = simulate("", options, extension);
    if (std::string(c.name) == "a script ends it twice") {
      EXPECT_TRUE(run.out.starts_with(cancelled + "fault: a second ending (cancelled: ASExtensionErrorDomain 1")) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << stderrText();
    }
    EXPECT_EQ(run.status, c.status) << stderrText();
    EXPECT_NE(stderrText().find(c.error), std::string::npos) << stderrText();
    if (toFile) {
      std::ifstream in(scratch_ / "dumps");
      // Redirected, the dump must be complete in the file and absent from standard error, so it is
      // moved and not copied.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), dump);
      EXPECT_EQ(stderrText().find("--- window ---"), std::string::npos) << stderrText();
    }
  }

  // Replaces the fixture's default request, which the rows above still needed, with one that is to
  // be served without interaction.
  std::ofstream(request_) << R"({"entry": "provideCredentialWithoutUserInteractionForRequest:", "request": {"password":
    {"serviceIdentifier": {"identifier": "https://mail.example.com", "type": "URL"}, "user": "ada"}}})";
  auto run = simulate("", "", KELTO_TEST_PRINCIPAL);
  EXPECT_EQ(run.out, "completed: password for \"ada\", 2 characters\n") << stderrText();
  EXPECT_EQ(stderrText().find("--- window ---"), std::string::npos) << "no window without interaction";
}

TEST_F(SimulatorProcess, InTheTerminalWithNoneToOpenTheExtensionLeavesWithOneLine) {
  // A session of its own has no controlling terminal.
  const auto detached = write("detached.sh", "#!/bin/sh\nexec setsid -w " + testsupport::shell_quoted(KELTO_TEST_PRINCIPAL) +
                                                 " \"$@\"\n");
  // The simulator starts this script as the extension. setsid with -w waits for the program it
  // runs and passes on its exit status, so the status 1 reported below is the test principal's.
  fs::permissions(detached, fs::perms::owner_all);
  const auto log = scratch_ / "extension.log";
  // In terminal mode the extension's output goes to the log and not to standard error, so the
  // message is looked for there.
  auto run = simulate("", "--ui terminal --log " + testsupport::shell_quoted(log.string()), detached.string());
  EXPECT_EQ(run.out, "fault: the extension exited with status 1 before an ending\n") << stderrText();
  EXPECT_EQ(run.status, 2);
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(text.starts_with("kelto-test-principal: --ui terminal: cannot open /dev/tty")) << text;
  // One line break and the expected beginning together mean that the message is the log's single
  // line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(SimulatorProcess, AnUndecodableRequestEndsTheExtensionWithOneLine) {
  struct Case {
    const char* request;
    std::string line;
  };
  // Each row fails at a later point or in another way: an entry name the codec does not know, a
  // message that decodes but is an answer and not a request, and a channel that ends before any
  // line.
  const Case kCases[] = {
      {R"({"entry": "prepareSomething"})", "kelto-test-principal: the system's request: entry: not an entry of a "
                                           "credential provider: prepareSomething\n"},
      {R"({"handler": true})", "kelto-test-principal: the system's request: the first message is not a request\n"},
      {"", "kelto-test-principal: the system's request: the channel ended before a request\n"},
  };
  for (const auto& c : kCases) {
    // A request is ended by a line break, as a channel line is. The empty row gets none, so the
    // channel ends without a single byte.
    const auto input = write("channel", std::string(c.request) + (*c.request ? "\n" : ""));
    // The channel is a pipe here: the request is all the test principal reads.
    auto result = testsupport::run_command("cat " + testsupport::shell_quoted(input.string()) + " | " +
                                           testsupport::shell_quoted(KELTO_TEST_PRINCIPAL) + " 3<&0 2>" +
                                           testsupport::shell_quoted((scratch_ / "stderr").string()) + "; echo $?");
    // The shell reports the status of a pipeline's last command, which is the test principal and
    // not cat.
    EXPECT_EQ(result.output, "1\n") << c.request;
    EXPECT_EQ(stderrText(), c.line);
  }
}

}  // namespace
}  // namespace autofill_simulator
