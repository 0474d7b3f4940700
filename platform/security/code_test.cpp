/*
 * Tests requirement texts, the lookup of a process's code, the validity check and the comparison
 * of a process with an executable. Requirement cases work on strings alone; the others mostly
 * start a peer program from a prepared copy and query it by pid. A typical path is make_peer_copy,
 * RunningPeer, code_of, then the check under test.
 */
#include "platform/security/code.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/security/test_peer.h"

namespace security {
namespace {

using testing::PeerVariant;
using testing::RunningPeer;

// Stops just before the quoted team, which requirement_text adds.
const std::string kPrefix =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = ";

// Inserts team and identifier without escaping, so that the refusal cases can break the quoting.
// With `app_id`, team "T" and identifier "x" the last clause demands "T.x".
std::string requirement_text(const std::string& team, const std::string& id, bool app_id) {
  std::string text = kPrefix + "\"" + team + "\" and identifier \"" + id + "\"";
  if (app_id) text += " and entitlement[\"com.apple.application-identifier\"] = \"" + team + "." + id + "\"";
  return text;
}

// A failed expectation does not stop the test, so the result may be null; callers that use its
// members assert it first.
SecRequirementRef compile(const std::string& text) {
  SecRequirementRef r;
  EXPECT_EQ(SecRequirementCreateWithString(text, kSecCSDefaultFlags, &r), errSecSuccess) << text;
  return r;
}

TEST(SecRequirement, CompilesOnlyTheTextsOfItsForm) {
  auto good = requirement_text("TESTTEAM01", "com.example.peer", true);
  auto r = compile(good);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->teamIdentifier(), "TESTTEAM01");
  EXPECT_EQ(r->identifier(), "com.example.peer");
  EXPECT_TRUE(r->requiresApplicationIdentifier());
  auto short_form = compile(requirement_text("TESTTEAM01", "com.example.peer", false));
  ASSERT_TRUE(short_form);
  EXPECT_FALSE(short_form->requiresApplicationIdentifier());

  struct Case {
    const char* name;
    std::string text;
  };
  // Cases built from `good` differ from an accepted text in one spot, such as a single added
  // space. The quote case yields identifier "com.exa"mple", where the text would end early and
  // leave a rest. In the case of another identifier both clauses are well formed, but the
  // entitlement does not equal team, dot and identifier.
  const Case kCases[] = {
      {"empty", ""},
      {"identifier with a quote", requirement_text("TESTTEAM01", "com.exa\"mple", false)},
      {"identifier with a quote and clause", requirement_text("TESTTEAM01", "a\"b", true)},
      {"identifier with a backslash", requirement_text("TESTTEAM01", "a\\b", false)},
      {"identifier with a newline", requirement_text("TESTTEAM01", "a\nb", false)},
      {"empty team", requirement_text("", "com.example.peer", false)},
      {"trailing space", good + " "},
      {"leading space", " " + good},
      {"other anchor", "anchor trusted" + good.substr(std::string("anchor apple generic").size())},
      {"entitlement of another identifier",
       requirement_text("TESTTEAM01", "com.example.peer", false) +
           " and entitlement[\"com.apple.application-identifier\"] = \"TESTTEAM01.com.example.other\""},
      {"other entitlement key",
       requirement_text("TESTTEAM01", "x", false) + " and entitlement[\"com.apple.other\"] = \"TESTTEAM01.x\""},
      {"or clause", requirement_text("TESTTEAM01", "x", false) + " or identifier \"y\""},
      {"upper-case keyword", "ANCHOR" + good.substr(6)},
      {"unterminated identifier", kPrefix + "\"TESTTEAM01\" and identifier \"x"},
  };
  for (const auto& c : kCases) {
    // Declared anew for each case, so the null check below cannot see a result from an earlier
    // one.
    SecRequirementRef refused;
    EXPECT_EQ(SecRequirementCreateWithString(c.text, kSecCSDefaultFlags, &refused), errSecCSReqInvalid) << c.name;
    EXPECT_FALSE(refused) << c.name;
  }
}

SecCodeRef code_of(pid_t pid) {
  SecCodeRef code;
  EXPECT_EQ(SecCodeCopyGuestWithAttributes(nullptr, {{std::string(kSecGuestAttributePid), pid}}, kSecCSDefaultFlags, &code),
            errSecSuccess);
  return code;
}

TEST(SecCodeCheckValidity, ChecksSignatureHashAndEveryClause) {
  auto with_app_id = compile(requirement_text("TESTTEAM01", "com.example.peer", true));
  auto without_app_id = compile(requirement_text("TESTTEAM01", "com.example.peer", false));
  auto other_team = compile(requirement_text("OTHERTEAM1", "com.example.peer", false));
  struct Case {
    const char* name;
    PeerVariant variant;
    // Expected status under the requirement with the entitlement clause, then under the one
    // without it.
    OSStatus with_app_id, without_app_id;
  };
  // Only the last row has two different results: the wrong entitlement matters just to the text
  // that names it. Missing or broken signatures give their own statuses, distinct from
  // errSecCSReqFailed for an unmet clause.
  const Case kCases[] = {
      {"signed", PeerVariant::Signed, errSecSuccess, errSecSuccess},
      {"another identifier", PeerVariant::OtherIdentifier, errSecCSReqFailed, errSecCSReqFailed},
      {"unsigned", PeerVariant::Unsigned, errSecCSUnsigned, errSecCSUnsigned},
      {"modified after signing", PeerVariant::ModifiedAfterSigning, errSecCSSignatureFailed, errSecCSSignatureFailed},
      {"signed with another key", PeerVariant::OtherKey, errSecCSSignatureFailed, errSecCSSignatureFailed},
      {"without distribution fields", PeerVariant::Development, errSecCSReqFailed, errSecCSReqFailed},
      {"entitlement of another team", PeerVariant::WrongEntitlement, errSecCSReqFailed, errSecSuccess},
  };
  int n = 0;
  for (const auto& c : kCases) {
    // The counter gives each variant its own file name, so no case reuses the executable of
    // another.
    auto path = testing::make_peer_copy(c.variant, "peer" + std::to_string(n++));
    RunningPeer peer(path);
    auto code = code_of(peer.pid());
    ASSERT_TRUE(code) << c.name;
    EXPECT_EQ(SecCodeCheckValidity(code, kSecCSDefaultFlags, with_app_id), c.with_app_id) << c.name;
    EXPECT_EQ(SecCodeCheckValidity(code, kSecCSDefaultFlags, without_app_id), c.without_app_id) << c.name;
    // `other_team` differs from `without_app_id` in the team alone. Where the latter passes, a
    // failure here must therefore come from the team clause; in other rows it would prove nothing.
    if (c.without_app_id == errSecSuccess) {
      EXPECT_EQ(SecCodeCheckValidity(code, kSecCSDefaultFlags, other_team), errSecCSReqFailed) << c.name;
    }
  }
}

TEST(SecCodeCopyGuestWithAttributes, NoCodeForAnotherUserOrAGoneProcess) {
  SecCodeRef code;
  EXPECT_EQ(SecCodeCopyGuestWithAttributes(nullptr, {}, 0, &code), errSecCSNoSuchCode);
  // 0x7ffffff0 is far above the highest pid Linux hands out, so no process can have it.
  EXPECT_EQ(SecCodeCopyGuestWithAttributes(nullptr, {{"pid", 0x7ffffff0}}, 0, &code), errSecCSNoSuchCode);
  // The test's own pid does exist, so the refusal is expected from the unknown second attribute.
  EXPECT_EQ(SecCodeCopyGuestWithAttributes(nullptr, {{"pid", ::getpid()}, {"other", 1}}, 0, &code), errSecCSNoSuchCode);

  auto nobody = testing::nobody_uid();
  // Starting a peer under another uid needs privileges, so an ordinary run skips the rest; the
  // checks above have run by then.
  if (!nobody) GTEST_SKIP() << "another uid needs root and the user nobody; skipped";
  auto path = testing::make_peer_copy(PeerVariant::Signed, "peer-nobody");
  RunningPeer peer(path, *nobody);
  EXPECT_EQ(SecCodeCopyGuestWithAttributes(nullptr, {{"pid", peer.pid()}}, 0, &code), errSecCSNoSuchCode);
  EXPECT_FALSE(code);
}

TEST(ProcessRunsExecutable, SeesTheImageNotThePath) {
  auto path = testing::make_peer_copy(PeerVariant::Signed, "peer-replaced");
  RunningPeer peer(path);
  auto code = code_of(peer.pid());
  ASSERT_TRUE(code);
  // Device and inode together identify a file independently of its name.
  EXPECT_TRUE(processRunsExecutable(peer.pid(), code->executableDevice(), code->executableInode()));
  // Replacing the file at the path does not change what the process runs.
  std::filesystem::copy_file(path, path.string() + ".new");
  // The copy was made while the original still existed, so it has a different inode, and rename
  // then puts it at the same path. A check that looked up the path again would now see the wrong
  // file.
  std::filesystem::rename(path.string() + ".new", path);
  EXPECT_TRUE(processRunsExecutable(peer.pid(), code->executableDevice(), code->executableInode()));
  // A wrong inode on the right device must fail, as must a pid without a process.
  EXPECT_FALSE(processRunsExecutable(peer.pid(), code->executableDevice(), code->executableInode() + 1));
  EXPECT_FALSE(processRunsExecutable(0x7ffffff0, code->executableDevice(), code->executableInode()));
}

}  // namespace
}  // namespace security
